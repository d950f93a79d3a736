#pragma once
// The deterministic float functions the scene maths calls instead of the
// platform's math library, so the same scene gives the same bits everywhere.

#include "core/foundation/libm.h"
