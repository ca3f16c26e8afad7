#pragma once
// Comparisons of wide (UTF-16) text.
#include "platform/rtl/System.h"

// Case-blind comparison over every Unicode letter: negative, 0 or positive.
int WideCompareText(const WideString& a, const WideString& b);
// Every letter in upper or lower case (a letter whose case changes its length keeps its own).
WideString WideUpperCase(const WideString& s);
WideString WideLowerCase(const WideString& s);
// Whether text holds `part` without regard to case (every Unicode letter).
bool WideContainsText(const WideString& text, const WideString& part);
