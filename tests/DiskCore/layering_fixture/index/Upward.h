#pragma once
// A deliberate fault for the layering check's own test: the index may not use the sweep folder.
#include "platform/MountTable.h"
#include "sweep/SweepRunner.h"
#include "Loose.h"
#include <vector>
#include <cleanup/Cleaner.h>
