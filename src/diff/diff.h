#pragma once
// The line diff and the word diff.
#include "diff/lines.h"
#include "diff/words.h"
