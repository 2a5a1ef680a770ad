#pragma once
// A deliberate fault for the layering check's own test: Common may not use a screen.
#include "Model/AppModel.h"
#include "Shell/MainWindow.h"
