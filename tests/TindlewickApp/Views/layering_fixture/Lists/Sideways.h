#pragma once
// A deliberate fault for the layering check's own test: a screen may not use another screen.
#include "Common/RowLook.h"
#include "Explorer/Inspector.h"
