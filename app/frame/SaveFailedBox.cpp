/*
 * Builds the save-failed message in English or Japanese according to IniSettings.English, adds the
 * reason on a second line when it is not empty, and shows it through the error reporter with a
 * caption in the same language.
 */
#include "app/frame/SaveFailedBox.h"

#include "app/frame/AppTexts.h"
#include "app/frame/IniSettings.h"
#include "base/LoadTexts.h"
#include "base/Text.h"
#include "engine/Services.h"

std::string SaveFailedText(const std::string& path, const std::string& reason) {
  std::string text = FormatString(IniSettings.English ? apptext::kSaveFailedEn : apptext::kSaveFailed, path.c_str());
  if (!reason.empty()) text += "\n" + reason;
  return text;
}

void ShowSaveFailed(const std::string& path, const std::string& reason) {
  ErrorReporter().ErrorBox(SaveFailedText(path, reason),
                           IniSettings.English ? apptext::kErrorCaptionEn : kErrorBoxCaption);
}
