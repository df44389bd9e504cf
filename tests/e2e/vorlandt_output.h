#pragma once

#include <string>

/// The text with every "(<digits>.<3 digits>s)" of a timing line written "(S.SSSs)": the
/// seconds vary from run to run, their shape does not.
std::string MaskSeconds(const std::string& text);

/// The text with every occurrence of `from` replaced by `to`.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);
