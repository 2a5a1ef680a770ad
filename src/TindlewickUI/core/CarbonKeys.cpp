/*
 * Ties four numberings of a key together in one table and searches it by three of them. The table
 * is built on the first call of all() and stays unchanged until the program ends, so callers may
 * keep the pointers the lookups return. No value occurs twice within a column, so each lookup has
 * at most one match and the order of the rows does not matter.
 */
#include "core/CarbonKeys.h"

const std::vector<CarbonKey>& CarbonKeys::all() {
    // Keysyms: Latin-1 letters in lower case (a grab by keysym finds the key), function keys from 0xFF00.
    static const std::vector<CarbonKey> table = {
        {0, 30, Qt::Key_A, 0x61},   {11, 48, Qt::Key_B, 0x62},  {8, 46, Qt::Key_C, 0x63},
        {2, 32, Qt::Key_D, 0x64},   {14, 18, Qt::Key_E, 0x65},  {3, 33, Qt::Key_F, 0x66},
        {5, 34, Qt::Key_G, 0x67},   {4, 35, Qt::Key_H, 0x68},   {34, 23, Qt::Key_I, 0x69},
        {38, 36, Qt::Key_J, 0x6a},  {40, 37, Qt::Key_K, 0x6b},  {37, 38, Qt::Key_L, 0x6c},
        {46, 50, Qt::Key_M, 0x6d},  {45, 49, Qt::Key_N, 0x6e},  {31, 24, Qt::Key_O, 0x6f},
        {35, 25, Qt::Key_P, 0x70},  {12, 16, Qt::Key_Q, 0x71},  {15, 19, Qt::Key_R, 0x72},
        {1, 31, Qt::Key_S, 0x73},   {17, 20, Qt::Key_T, 0x74},  {32, 22, Qt::Key_U, 0x75},
        {9, 47, Qt::Key_V, 0x76},   {13, 17, Qt::Key_W, 0x77},  {7, 45, Qt::Key_X, 0x78},
        {16, 21, Qt::Key_Y, 0x79},  {6, 44, Qt::Key_Z, 0x7a},
        {29, 11, Qt::Key_0, 0x30},  {18, 2, Qt::Key_1, 0x31},   {19, 3, Qt::Key_2, 0x32},
        {20, 4, Qt::Key_3, 0x33},   {21, 5, Qt::Key_4, 0x34},   {23, 6, Qt::Key_5, 0x35},
        {22, 7, Qt::Key_6, 0x36},   {26, 8, Qt::Key_7, 0x37},   {28, 9, Qt::Key_8, 0x38},
        {25, 10, Qt::Key_9, 0x39},
        {49, 57, Qt::Key_Space, 0x20},
        {53, 1, Qt::Key_Escape, 0xff1b},
        {36, 28, Qt::Key_Return, 0xff0d},
        {48, 15, Qt::Key_Tab, 0xff09},
        {51, 14, Qt::Key_Backspace, 0xff08},
        {117, 111, Qt::Key_Delete, 0xffff},
        {122, 59, Qt::Key_F1, 0xffbe},  {120, 60, Qt::Key_F2, 0xffbf},  {99, 61, Qt::Key_F3, 0xffc0},
        {118, 62, Qt::Key_F4, 0xffc1},  {96, 63, Qt::Key_F5, 0xffc2},   {97, 64, Qt::Key_F6, 0xffc3},
        {98, 65, Qt::Key_F7, 0xffc4},   {100, 66, Qt::Key_F8, 0xffc5},  {101, 67, Qt::Key_F9, 0xffc6},
        {109, 68, Qt::Key_F10, 0xffc7}, {103, 87, Qt::Key_F11, 0xffc8}, {111, 88, Qt::Key_F12, 0xffc9},
        {123, 105, Qt::Key_Left, 0xff51}, {124, 106, Qt::Key_Right, 0xff53},
        {125, 108, Qt::Key_Down, 0xff54}, {126, 103, Qt::Key_Up, 0xff52},
        {115, 102, Qt::Key_Home, 0xff50}, {119, 107, Qt::Key_End, 0xff57},
        {116, 104, Qt::Key_PageUp, 0xff55}, {121, 109, Qt::Key_PageDown, 0xff56},
        {27, 12, Qt::Key_Minus, 0x2d},        {24, 13, Qt::Key_Equal, 0x3d},
        {33, 26, Qt::Key_BracketLeft, 0x5b},  {30, 27, Qt::Key_BracketRight, 0x5d},
        {42, 43, Qt::Key_Backslash, 0x5c},    {41, 39, Qt::Key_Semicolon, 0x3b},
        {39, 40, Qt::Key_Apostrophe, 0x27},   {50, 41, Qt::Key_QuoteLeft, 0x60},
        {43, 51, Qt::Key_Comma, 0x2c},        {47, 52, Qt::Key_Period, 0x2e},
        {44, 53, Qt::Key_Slash, 0x2f},
    };
    return table;
}

// Code 0 is a real key, A, so it cannot stand for "no key"; only a null result means that the code
// is unknown.
const CarbonKey* CarbonKeys::byCarbon(uint32_t carbon) {
    for (const CarbonKey& k : all())
        if (k.carbon == carbon) return &k;
    return nullptr;
}

// Knows the unshifted keys only. Shift+1 on a US layout arrives as Key_Exclam and gives null here;
// HotKeyRecording::carbonKeyCode() then goes by place: scan code 10 less 8 is evdev 2, the 1 key,
// Carbon 18.
const CarbonKey* CarbonKeys::byQtKey(Qt::Key key) {
    for (const CarbonKey& k : all())
        if (k.qtKey == key) return &k;
    return nullptr;
}

// Takes the evdev code itself, so the caller subtracts 8 from an X11 keycode first: keycode 38 is
// evdev 30, the A key.
const CarbonKey* CarbonKeys::byEvdev(uint32_t evdev) {
    for (const CarbonKey& k : all())
        if (k.evdev == evdev) return &k;
    return nullptr;
}
