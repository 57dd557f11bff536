#pragma once

#include <optional>
#include <string>
#include <string_view>

// URIs where a file name is expected: a desktop may hand the program a
// "file:" URI instead of a path, and a user may paste a web address.

// True when `text` has the form of a URI that names a place: a scheme (a
// letter, then letters, digits, "+", "-" or "."), ":" and "//", as in
// "http://..." or "smb://...", or the scheme "file" with anything after it.
// A one-letter scheme is not taken, so that "c:..." stays a file name, nor a
// name such as "notes:draft.txt".
bool LooksLikeUri(std::string_view text);

// The path that a "file:" URI names on this machine ("file:///p",
// "file://localhost/p" or "file:/p"), percent-decoded to the bytes of the
// file name, which need not be UTF-8. Anything else gives nullopt: another
// scheme, a file URI naming another host, a malformed percent escape, or a
// decoded path with a NUL byte in it.
std::optional<std::string> LocalPathOfFileUri(std::string_view uri);
