#pragma once

/// Makes the character type of the process follow the user's environment, and UTF-8 where
/// that is the plain "C" or "POSIX" locale (or names one that is not installed), so that file
/// names, XML texts and console lines with non-ASCII characters convert without loss. Only
/// LC_CTYPE changes: number formats, collation and messages stay those of the C locale.
void UseNativeConsoleEncoding();
