// Replaces the whole point database by another (svjob's import) so that
// the replacement can be undone like a command.
#pragma once

#include <string>
#include <string_view>

// Writes `newBytes` to a new file beside the database at `path` and fsyncs
// it; then starts the undo journal of `command` with every record (and the
// trailing fragment) of `oldBytes`, the database as it is now, and fsyncs
// it; only then renames the new file over the database and fsyncs the
// folder. The new file gets the old one's permission bits. False, with the
// errno text in `error`, when a step fails: the database is then the old
// one.
bool replaceDatabaseKeepingUndo(const std::string& path, std::string_view oldBytes,
                                std::string_view newBytes, const std::string& command,
                                std::string& error);
