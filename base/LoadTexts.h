#pragma once
// Code-page-932 texts that base, data, media and the engine share; the
// application's own are in app/frame/AppTexts.h.

// "%s の読み込みに失敗しました！": the message of a data or sound file that
// cannot be read (code page 932). Its one copy.
inline constexpr const char* kFileLoadFailed =
    "%s \x82\xCC\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x82\xC9\x8E\xB8\x94\x73\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81\x49";
// "メモリ不足により、ステージの初期設定に失敗しました！": the stage's block map
// does not fit in memory.
inline constexpr const char* kStageOutOfMemory =
    "\x83\x81\x83\x82\x83\x8A\x95s\x91\xAB\x82\xC9\x82\xE6\x82\xE8\x81"
    "A\x83X\x83"
    "e\x81[\x83W\x82\xCC\x8F\x89"
    "\x8A\xFA\x90\xDD\x92\xE8\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81I";
// "メモリが不足しています！": the box for a lack of memory that ends the game.
inline constexpr const char* kOutOfMemoryText =
    "\x83\x81\x83\x82\x83\x8A\x82\xAA\x95\x73\x91\xAB\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81\x49";
// "エラー": the caption of an error box.
inline constexpr const char* kErrorBoxCaption = "\x83G\x83\x89\x81[";
