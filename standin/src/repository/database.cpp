#include "repository/database.h"

#include <sqlite3.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace standin::repository {
namespace {

[[noreturn]] void Fail(sqlite3* database, const char* what) {
    throw std::runtime_error(std::string("repository: ") + what + ": " +
                             (database != nullptr ? sqlite3_errmsg(database) : "no database"));
}

}  // namespace

Statement::Statement(sqlite3* database, std::string_view sql) : database_(database) {
    if (sqlite3_prepare_v2(database, sql.data(), static_cast<int>(sql.size()), &statement_,
                           nullptr) != SQLITE_OK)
        Fail(database, "prepare");
}

Statement::~Statement() {
    sqlite3_finalize(statement_);
}

Statement& Statement::Bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) Fail(database_, "bind");
    return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
    if (sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        Fail(database_, "bind");
    return *this;
}

Statement& Statement::Bind(int index, std::u16string_view text) {
    static const char16_t kEmpty = 0;
    const void* bytes = text.empty() ? &kEmpty : static_cast<const void*>(text.data());
    if (sqlite3_bind_blob(statement_, index, bytes,
                          static_cast<int>(text.size() * sizeof(char16_t)),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        Fail(database_, "bind");
    return *this;
}

bool Statement::Step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    Fail(database_, "step");
}

void Statement::Run() {
    while (Step()) {
    }
}

std::int64_t Statement::Integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::string Statement::Utf8Text(int column) const {
    const auto* text = sqlite3_column_text(statement_, column);
    return text == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(text),
                             static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::u16string Statement::Text16(int column) const {
    const void* bytes = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    if (bytes == nullptr || size <= 0) return {};
    std::u16string text(static_cast<std::size_t>(size) / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), bytes, text.size() * sizeof(char16_t));
    return text;
}

Database::Database(const std::string& location) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(location.c_str(), &database_, flags, nullptr) != SQLITE_OK) {
        const std::string message = database_ != nullptr ? sqlite3_errmsg(database_) : "";
        sqlite3_close(database_);
        database_ = nullptr;
        throw std::runtime_error("repository: cannot open " + location + ": " + message);
    }
    sqlite3_busy_timeout(database_, 5000);
}

Database::~Database() {
    sqlite3_close(database_);
}

void Database::Execute(std::string_view sql) {
    const std::string statement(sql);
    if (sqlite3_exec(database_, statement.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail(database_, "execute");
}

}  // namespace standin::repository
