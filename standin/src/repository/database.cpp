#include "repository/database.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "repository/repository_failure.h"
#include "repository/statement_kill.h"
#include "runtime/trace.h"

namespace standin::repository {
namespace {

// Takes the variable only if the whole text is a number of zero or more: "250" gives 250 ms, while
// "250ms", "-5" or an empty value gives the default of 10000 ms.
std::chrono::milliseconds BusyWaitFromEnvironment() {
    const char* value = std::getenv("KELVO_STANDIN_BUSY_WAIT_MS");
    if (value != nullptr && *value != '\0') {
        char* end = nullptr;
        const long long ms = std::strtoll(value, &end, 10);
        if (*end == '\0' && ms >= 0) return std::chrono::milliseconds(ms);
    }
    return std::chrono::milliseconds(10000);
}

// The environment is read once, at the first use; later changes to the variable have no effect,
// but SetBusyWait still does.
std::atomic<long long>& BusyWaitMs() {
    static std::atomic<long long> wait{BusyWaitFromEnvironment().count()};
    return wait;
}

}  // namespace

std::chrono::milliseconds BusyWait() {
    return std::chrono::milliseconds(BusyWaitMs().load(std::memory_order_relaxed));
}

void SetBusyWait(std::chrono::milliseconds wait) {
    BusyWaitMs().store(wait.count(), std::memory_order_relaxed);
}

// A null inUse marks a statement outside the cache, which this object owns and must finalize.
Statement::Statement(Connection& connection, sqlite3_stmt* statement, bool* inUse)
    : connection_(&connection), statement_(statement), inUse_(inUse) {}

Statement::Statement(Statement&& other) noexcept
    : connection_(other.connection_),
      statement_(other.statement_),
      inUse_(other.inUse_),
      started_(other.started_) {
    // The null pointer makes the destructor of the moved-from object do nothing; otherwise the
    // statement would be released twice.
    other.statement_ = nullptr;
}

Statement::~Statement() {
    if (statement_ == nullptr) return;
    if (inUse_ == nullptr) {
        sqlite3_finalize(statement_);
        return;
    }
    // A cached statement goes back ready for its next user. The reset ends a query left before its
    // last row, and the bindings need their own call because a reset keeps them.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    *inUse_ = false;
}

Statement& Statement::Bind(int index, std::int64_t value) {
    if (const int result = sqlite3_bind_int64(statement_, index, value); result != SQLITE_OK)
        connection_->Fail(result, "bind");
    return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive the call.
Statement& Statement::Bind(int index, std::string_view text) {
    if (const int result = sqlite3_bind_text(statement_, index, text.data(),
                                             static_cast<int>(text.size()), SQLITE_TRANSIENT);
        result != SQLITE_OK)
        connection_->Fail(result, "bind");
    return *this;
}

Statement& Statement::Bind(int index, std::u16string_view text) {
    // SQLite binds NULL when the blob pointer is null, which an empty view's may be; a real
    // address with length 0 stores an empty blob instead.
    static const char16_t kEmpty = 0;
    const void* bytes = text.empty() ? &kEmpty : static_cast<const void*>(text.data());
    if (const int result =
            sqlite3_bind_blob(statement_, index, bytes,
                              static_cast<int>(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
        result != SQLITE_OK)
        connection_->Fail(result, "bind");
    return *this;
}

Statement& Statement::BindBytes(int index, std::string_view bytes) {
    static const char kEmpty = 0;
    const void* data = bytes.empty() ? &kEmpty : static_cast<const void*>(bytes.data());
    if (const int result = sqlite3_bind_blob(statement_, index, data,
                                             static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        result != SQLITE_OK)
        connection_->Fail(result, "bind");
    return *this;
}

bool Statement::Step() {
    if (!started_) {
        // Called ahead of the first row only: a query stepped through five rows calls it once.
        BeforeStatement();
        started_ = true;
    }
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    // Fail always throws, so control does not run off the end of this function.
    connection_->Fail(sqlite3_extended_errcode(sqlite3_db_handle(statement_)), "step");
}

void Statement::Run() {
    while (Step()) {
    }
}

std::int64_t Statement::Integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

// The text is fetched before its length because fetching may convert the value and change its
// size. Using the length keeps embedded zero characters; NULL becomes an empty string.
std::string Statement::Utf8Text(int column) const {
    const auto* text = sqlite3_column_text(statement_, column);
    return text == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(text),
                             static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::u16string Statement::Utf16OfText(int column) const {
    const auto* text = sqlite3_column_text(statement_, column);
    return text == nullptr
               ? std::u16string()
               : Utf16(std::string_view(
                     reinterpret_cast<const char*>(text),
                     static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))));
}

std::u16string Statement::Text16(int column) const {
    const void* bytes = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    if (bytes == nullptr || size <= 0) return {};
    // Whole code units only: a blob of 5 bytes gives 2 units. The bytes are copied because a blob
    // need not be aligned for char16_t, and they are in host order, as Bind stores them.
    std::u16string text(static_cast<std::size_t>(size) / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), bytes, text.size() * sizeof(char16_t));
    return text;
}

std::string Statement::Bytes(int column) const {
    const void* bytes = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    if (bytes == nullptr || size <= 0) return {};
    return std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

Connection::Connection(const std::string& location, std::string name) : name_(std::move(name)) {
    // Each connection serves one thread at a time, so SQLite's own per-connection mutex is idle.
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    if (const int result = sqlite3_open_v2(location.c_str(), &database_, flags, nullptr);
        result != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails. Its message and code must be
        // read before the close, and the close must happen here, since a constructor that throws
        // gets no destructor call.
        const std::string detail =
            database_ != nullptr ? sqlite3_errmsg(database_) : sqlite3_errstr(result);
        const int code = database_ != nullptr ? sqlite3_extended_errcode(database_) : result;
        sqlite3_close(database_);
        database_ = nullptr;
        throw RepositoryFailure(code, name_, "open", detail);
    }
    sqlite3_extended_result_codes(database_, 1);
    // The handler keeps this pointer, so the object must stay at its address while the database is
    // open.
    sqlite3_busy_handler(database_, &Connection::WaitWhileBusy, this);
}

Connection::~Connection() {
    for (auto& [sql, prepared] : prepared_) sqlite3_finalize(prepared.statement);
    sqlite3_close(database_);
}

// The cache key is the exact SQL text. A first call compiles and stores the statement, a later one
// reuses it once the earlier Statement is gone, and a call made while that is still alive compiles
// a separate, uncached one.
Statement Connection::Prepare(std::string_view sql) {
    auto found = prepared_.find(sql);
    if (found == prepared_.end() || found->second.inUse) {
        sqlite3_stmt* statement = nullptr;
        if (const int result =
                sqlite3_prepare_v3(database_, sql.data(), static_cast<int>(sql.size()),
                                   SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
            result != SQLITE_OK)
            Fail(result, "prepare");
        // A statement already in use (a query inside its own loop) gets one of its own.
        if (found != prepared_.end()) return Statement(*this, statement, nullptr);
        found = prepared_.emplace(std::string(sql), Prepared{statement, false}).first;
    }
    found->second.inUse = true;
    return Statement(*this, found->second.statement, &found->second.inUse);
}

void Connection::Execute(const char* sql) {
    BeforeStatement();
    if (const int result = sqlite3_exec(database_, sql, nullptr, nullptr, nullptr);
        result != SQLITE_OK)
        Fail(sqlite3_extended_errcode(database_), "execute");
}

// SQLite turns autocommit off between BEGIN and the end of the transaction. Asking it also covers
// a rollback that SQLite makes by itself after an error.
bool Connection::InTransaction() const {
    return sqlite3_get_autocommit(database_) == 0;
}

void Connection::Fail(int result, const char* what) {
    std::string detail = sqlite3_errmsg(database_);
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
    // 0xFF is 5, SQLITE_BUSY.
    if ((result & 0xFF) == SQLITE_BUSY || (result & 0xFF) == SQLITE_LOCKED)
        detail += "; waited " + std::to_string(busyWait_.count()) + " ms";
    throw RepositoryFailure(result, name_, what, detail);
}

// A bounded wait with short sleeps that grow: the lock holders here are short transactions, and
// a waiter that sleeps long would let later arrivals take the lock first again and again.
int Connection::WaitWhileBusy(void* context, int attempt) {
    auto* connection = static_cast<Connection*>(context);
    const auto now = std::chrono::steady_clock::now();
    // Attempt 0 starts a new wait. The limit is taken here once, so a SetBusyWait during the wait
    // counts only from the next one.
    if (attempt == 0) {
        connection->busySince_ = now;
        connection->busyWait_ = BusyWait();
    }
    // Returning 0 makes SQLite give up with a busy error; 1 makes it try the lock again. A limit
    // of 0 gives up at once.
    if (now - connection->busySince_ >= connection->busyWait_) return 0;
    // The writer's turn ends just after its lock is let go; the slice bounds a wait in which
    // another holder (a connection setting up the schema, say) keeps the lock as well.
    constexpr auto kSlice = std::chrono::milliseconds(2);
    // The deadline is the earlier of the slice's end and the whole wait's end. A true result
    // retries without sleeping; otherwise the sleep below follows.
    if (connection->waitForWriter_ != nullptr && !connection->writing_ &&
        connection->waitForWriter_(
            std::min(connection->busySince_ + connection->busyWait_, now + kSlice)))
        return 1;
    // Sleeps of 50, 100, 200 microseconds and so on; the cap at 6 also keeps the shift in range
    // however many attempts there are.
    const auto sleep = std::chrono::microseconds(50L << std::min(attempt, 6));  // up to 3.2 ms
    std::this_thread::sleep_for(sleep);
    return 1;
}

}  // namespace standin::repository
