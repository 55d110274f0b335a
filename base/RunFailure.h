#pragma once
// The run's failure state: whether the program ends with a non-zero code,
// and the text it then tells on standard error.
#include <string>

// Marks the run as failed (its caller asks the main window to close): the
// program then ends with a non-zero code, telling why on standard error.
// `why` (code page 932) is the last box's text when empty; the first is kept.
void MarkRunFailed(const std::string& why = std::string());
// What MarkRunFailed kept; empty while the run has not failed.
std::string RunFailure();
void ClearRunFailure();
