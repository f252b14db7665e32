#pragma once
// ui/replace_question: the question before a copy replaces a file (see
// replace_question.cpp).
#include "app/app.h"

// The question about app.replacePath, with "Replace" and "Cancel".
void drawReplaceQuestion(App& app);
