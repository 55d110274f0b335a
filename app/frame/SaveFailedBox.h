#pragma once
// The box that tells the player a save they asked for failed.
#include <string>

// "PATH の保存に失敗しました！" (in English when System.ini asks for it) and,
// on the next line, the reason.
std::string SaveFailedText(const std::string& path, const std::string& reason);
// Shows that text in an error box.
void ShowSaveFailed(const std::string& path, const std::string& reason);
