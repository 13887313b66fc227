// The repository's tables, and what a connection checks and sets up when it opens a file.
#pragma once

#include "repository/database.h"

namespace standin::repository {

// Sets the connection's journal (WAL for a file, so that readers never wait for a writer) and
// makes sure the database is a repository of this layout: creates the tables in an empty one
// (with the default users and settings), and refuses a database that holds anything else.
void PrepareConnection(Connection& connection, bool inMemory);

// Empties every table and restores the default users and settings, inside the caller's
// transaction.
void ClearTables(Connection& connection);

}  // namespace standin::repository
