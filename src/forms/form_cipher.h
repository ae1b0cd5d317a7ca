// The enciphered variant of form files: two plain lines, the second beginning with "EN..", then
// the text scrambled with the program's own key table and written as hexadecimal digits. It
// keeps a form's text from casual reading and protects nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/short_string.h"

namespace kvl {

// The second line of the file begins with "EN.." (whatever follows).
bool isEncipheredForm(std::string_view file);

// The lines of an enciphered file; false when the file is cut short or its payload is not
// hexadecimal (the caller reports "Ошибка чтения файла ").
bool decipherForm(std::string_view file, std::vector<Str>* lines);

// The enciphered file of a plain form: its first line (the title the forms list shows) and the
// "EN.." line in the clear, then every line of the text.
std::string encipherForm(std::string_view plain);

}  // namespace kvl
