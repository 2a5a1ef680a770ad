#pragma once
#include <ctime>

// True when two file time stamps (a stat's st_mtim, st_ctim) are the same to the nanosecond.
inline bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
