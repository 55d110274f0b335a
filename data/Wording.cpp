/*
 * Defines the word tables declared in data/Wording.h as fixed arrays of pointers to string
 * literals, one table per data field, so a field's value n picks entry n directly; each array
 * length counts the closing empty text, so a table of N entries has words for values 0 to N - 2.
 */
#include "data/Wording.h"

// Values 0 to 2 have words; as m_NodeKind, 0 is a stage and 2 a wall.
const char* const kNodeKindWords[4] = {
    "\x83\x8F\x81\x5B\x83\x8B\x83\x68",  // ワールド
    "\x93\xB9",                          // 道
    "\x95\xC7",                          // 壁
    "",
};

const char* const kAfterClearWords[4] = {
    "\x82\xB5\x82\xC8\x82\xA2",                                  // しない
    "2\x8E\xFC\x96\xDA\x82\xD6\x93\xCB\x93\xFC",                 // 2周目へ突入
    "\x83\x5E\x83\x43\x83\x67\x83\x8B\x82\xD6\x96\xDF\x82\xE9",  // タイトルへ戻る
    "",
};

// A hexadecimal escape runs on over every hex digit that follows it, so text after an escape must
// begin with a character that is not one, as the space and '(' here do; otherwise close the
// literal and start a new one.
const char* const kColourModeWords[3] = {
    // 256色(8bit) カラーパレットあり
    "256\x90\x46(8bit) \x83\x4A\x83\x89\x81\x5B\x83\x70\x83\x8C\x83\x62\x83\x67\x82\xA0\x82\xE8",
    // 1677万色(24bit) カラーパレットなし
    "1677\x96\x9C\x90\x46(24bit) \x83\x4A\x83\x89\x81\x5B\x83\x70\x83\x8C\x83\x62\x83\x67\x82\xC8\x82\xB5",
    "",
};

const char* const kPaletteDepthWords[4] = {
    "32bit(1677\x96\x9C\x90\x46)",  // 32bit(1677万色)
    "16bit(32768\x90\x46)",         // 16bit(32768色)
    "8bit(256\x90\x46)",            // 8bit(256色)
    "",
};

// Holds only the first two depths of the palette table, in the same order, so values 0 and 1 give
// the same words in both.
const char* const kFullColourDepthWords[3] = {
    "32bit(1677\x96\x9C\x90\x46)",  // 32bit(1677万色)
    "16bit(32768\x90\x46)",         // 16bit(32768色)
    "",
};

const char* const kComparisonWords[9] = {
    "\x82\xC5\x82\xA0\x82\xE9",                          // である
    "\x82\xC5\x82\xC8\x82\xA2",                          // でない
    "\x88\xC8\x8F\xE3",                                  // 以上
    "\x88\xC8\x89\xBA",                                  // 以下
    "\x82\xE6\x82\xE8\x8F\xE3",                          // より上
    "\x82\xE6\x82\xE8\x89\xBA",                          // より下
    "\x82\xCC\x94\x7B\x90\x94\x82\xC5\x82\xA0\x82\xE9",  // の倍数である
    "\x82\xCC\x94\x7B\x90\x94\x82\xC5\x82\xC8\x82\xA2",  // の倍数でない
    "",
};

const char* const kArithmeticWords[8] = {
    "\x81\x81",                             // ＝
    "\x81\x7B",                             // ＋
    "\x81\x7C",                             // －
    "\x81\x7E",                             // ×
    "\x81\x80",                             // ÷
    "\x81\x80 X \x82\xCC\x97\x5D\x82\xE8",  // ÷ X の余り
    "X \x81\x93",                           // X ％
    "",
};

const char* const kConditionWords[3] = {
    "\x82\xC8\x82\xE7",                          // なら
    "\x82\xC5\x82\xC8\x82\xA2\x82\xC8\x82\xE7",  // でないなら
    "",
};

// Entry n is for value n, whose text counts from 1: value 0 shows variable 1.
const char* const kCharaVariableWords[9] = {
    "1 \x83\x4C\x83\x83\x83\x89\x95\xCF\x90\x94-1",  // 1 キャラ変数-1
    "2 \x83\x4C\x83\x83\x83\x89\x95\xCF\x90\x94-2",  // 2 キャラ変数-2
    "3 \x83\x4C\x83\x83\x83\x89\x95\xCF\x90\x94-3",  // 3 キャラ変数-3
    "4 \x83\x4C\x83\x83\x83\x89\x95\xCF\x90\x94-4",  // 4 キャラ変数-4
    "5 \x83\x4C\x83\x83\x83\x89\x95\xCF\x90\x94-5",  // 5 キャラ変数-5
    "6 \x83\x4C\x83\x83\x83\x89\x95\xCF\x90\x94-6",  // 6 キャラ変数-6
    "7 \x83\x4C\x83\x83\x83\x89\x95\xCF\x90\x94-7",  // 7 キャラ変数-7
    "8 \x83\x4C\x83\x83\x83\x89\x95\xCF\x90\x94-8",  // 8 キャラ変数-8
    "",
};

const char* const kColourWords[11] = {
    "\x82\xC8\x82\xB5",  // なし
    "\x94\x92",          // 白
    "\x8D\x95",          // 黒
    "\x90\xD4",          // 赤
    "\x97\xCE",          // 緑
    "\x90\xC2",          // 青
    "\x89\xA9",          // 黄
    "\x90\xD4\x8E\x87",  // 赤紫
    "\x90\xC2\x8E\x87",  // 青紫
    "4\x90\x46",         // 4色
    "",
};
