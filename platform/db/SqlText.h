#pragma once
// The scanning of SQL texts that the engine does before SQLite sees them: where a quoted text or a
// comment starts and ends, a query's ":name" parameters, the compared values a statement takes as
// parameters, and the statements of a script. Each reads the text byte by byte (UTF-8 passes
// through untouched) and leaves quoted texts and comments as they stand.
#include "platform/db/DB.h"

#include <cstddef>
#include <vector>

namespace sqltext {

// Where the quoted text ('...', "...") or the comment (-- to the end of the line, /* ... */) that
// starts at <i> ends (one past its last byte; the end of the text for one left open), or <i> when
// none starts there. <comment> tells which of the two it is.
size_t QuotedOrCommentEnd(const String& text, size_t i, bool& comment);

// Copies the quoted text or the comment that starts at <i>, as it stands, to <out> and moves <i>
// past it; false when none starts there.
bool CopyQuotedOrComment(const String& text, size_t& i, String& out);

// The statement with each ":name" parameter made a "?" marker (a name as SQLite reads it: letters,
// also beyond ASCII, digits, _ and $); <names> gets the names in the order of their markers, a
// name used twice twice.
String MarkParameters(const String& text, std::vector<String>& names);

// The statement with the values that its outermost WHERE compares a column with by "=" made
// parameters ("RunID=12" -> "RunID=?", "Code='Wet'" -> "Code=?"), their values put among
// <binds> at their places: the same query for another run is then the same statement, prepared
// once. A literal compared otherwise (<=, LIKE, with a function's result) stays, as does every
// literal before that WHERE (the select list names its columns by their text). A statement whose
// "?" markers do not match <binds> in number comes back as it was, <binds> untouched.
String LiftComparedValues(const String& sql, std::vector<Variant>& binds);

// The statements of a script, split at the semicolons outside quoted texts and comments, each
// trimmed, without its comments; empty statements are left out.
std::vector<String> SplitScript(const String& script);

} // namespace sqltext
