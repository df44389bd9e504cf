/*
 * Sets the process character type from the environment, with a UTF-8 fallback, then decodes the
 * program's arguments into wide texts whose pointers stay valid while the object lives.
 */
#include "console_encoding.h"

#include <wx/strconv.h>

#include <clocale>
#include <cstring>

void UseNativeConsoleEncoding() {
  const char* chosen = std::setlocale(LC_CTYPE, "");
  // A null result means the environment names a locale that is not installed.
  if (chosen == nullptr || std::strcmp(chosen, "C") == 0 || std::strcmp(chosen, "POSIX") == 0) {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C");
  }
}

DecodedArguments::DecodedArguments(int argc, char** argv) {
  texts.reserve(size_t(argc));
  for (int index = 0; index < argc; ++index) {
    texts.push_back(wxString(argv[index], wxConvLibc));
    // A failed conversion gives the empty text.
    if (texts.back().empty() && argv[index][0] != '\0') allDecoded = false;
  }
  for (wxString& text : texts) pointers.push_back(const_cast<wxChar*>(text.wc_str()));
  pointers.push_back(nullptr);
}
