#pragma once
// The explanation of two messages as a person reads it: the verdict and its reason, where
// each message lies, the settings that decide, and the side-by-side rows with the
// differences marked. The command line prints it; the results lists show it for "Why?".
#include <string>

#include "scan/Explain.h"

std::string ExplanationText(const STR_EXPLANATION& explanation);
