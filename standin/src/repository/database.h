// A thin RAII layer over SQLite. Every value reaches a statement as a bound parameter, so
// nothing in a package's identity can change what a query does. A connection keeps its
// prepared statements; every failure leaves as the platform failure of repository_failure.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace standin::repository {

class Connection;

// One use of a prepared statement: bind, step, read. Ending the use resets it for the next.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;
    ~Statement();

    // Parameters are numbered from 1, as in SQL's "?".
    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, std::string_view text);
    Statement& Bind(int index, std::u16string_view text);     // stored as UTF-16 bytes
    Statement& BindBytes(int index, std::string_view bytes);  // stored as a blob

    // Steps once: true while a row is available.
    bool Step();
    // Runs to completion (for statements without rows).
    void Run();

    std::int64_t Integer(int column) const;
    std::string Utf8Text(int column) const;
    std::u16string Utf16OfText(int column) const;  // a text column, converted from UTF-8
    std::u16string Text16(int column) const;
    std::string Bytes(int column) const;  // a blob column

private:
    friend class Connection;
    Statement(Connection& connection, sqlite3_stmt* statement, bool* inUse);

    Connection* connection_;
    sqlite3_stmt* statement_;
    bool* inUse_;  // the cache's flag; null for a statement prepared for this use alone
    bool started_ = false;
};

class Connection {
public:
    // `location` is a file name or an SQLite URI; `name` is what texts call the repository.
    Connection(const std::string& location, std::string name);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // The statement for `sql`, prepared on its first use on this connection.
    Statement Prepare(std::string_view sql);
    // Runs fixed statements without parameters, several at once (the schema).
    void Execute(const char* sql);

    const std::string& Name() const { return name_; }
    bool InTransaction() const;

    // How a reader on this connection waits for this process's writer, where the writers take
    // turns in this process (a database in memory): until the writer holding the turn is done
    // or `until`, whichever comes first; false when no writer holds it. Otherwise, and for the
    // writer itself, a busy connection polls with short sleeps.
    using WriterWait = bool (*)(std::chrono::steady_clock::time_point until);
    void WaitForWriterWith(WriterWait wait) { waitForWriter_ = wait; }
    // Whether this connection's transaction is the writer's own (which waits by polling).
    void SetWriting(bool writing) { writing_ = writing; }
    [[noreturn]] void Fail(int result, const char* what);

private:
    friend class Statement;
    static int WaitWhileBusy(void* connection, int attempt);

    struct Prepared {
        sqlite3_stmt* statement = nullptr;
        bool inUse = false;
    };
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>()(text);
        }
    };

    sqlite3* database_ = nullptr;
    std::string name_;
    std::unordered_map<std::string, Prepared, TextHash, std::equal_to<>> prepared_;
    std::chrono::steady_clock::time_point busySince_;
    std::chrono::milliseconds busyWait_{0};
    WriterWait waitForWriter_ = nullptr;
    bool writing_ = false;
};

// How long a connection waits for a busy repository before it fails (from the environment
// variable KELVO_STANDIN_BUSY_WAIT_MS, else 10 s); changes apply to waits that start later.
std::chrono::milliseconds BusyWait();
void SetBusyWait(std::chrono::milliseconds wait);

}  // namespace standin::repository
