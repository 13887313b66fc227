// A thin RAII layer over SQLite. Every value reaches a statement as a bound parameter, so
// nothing in a package's identity can change what a query does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace standin::repository {

class Statement {
public:
    Statement(sqlite3* database, std::string_view sql);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Parameters are numbered from 1, as in SQL's "?".
    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, std::string_view text);
    Statement& Bind(int index, std::u16string_view text);  // stored as UTF-16 bytes

    // Steps once: true while a row is available.
    bool Step();
    // Runs to completion (for statements without rows).
    void Run();

    std::int64_t Integer(int column) const;
    std::string Utf8Text(int column) const;
    std::u16string Text16(int column) const;

private:
    sqlite3* database_;
    sqlite3_stmt* statement_ = nullptr;
};

class Database {
public:
    // ":memory:" or a file, created on first use.
    explicit Database(const std::string& location);
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    void Execute(std::string_view sql);  // for fixed statements without parameters only
    Statement Prepare(std::string_view sql) { return Statement(database_, sql); }

private:
    sqlite3* database_ = nullptr;
};

}  // namespace standin::repository
