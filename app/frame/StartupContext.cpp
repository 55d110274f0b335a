/*
 * Fills the default read context and the save context from the database, the system data, the
 * launch flags and the scene director's state, so that later reads and saves see what start-up
 * decided.
 */
#include "app/frame/StartupContext.h"

#include "app/frame/DataGlobals.h"
#include "app/frame/SceneDirector.h"
#include "app/frame/WindowFlags.h"
#include "data/ReadContext.h"

void FillStartupReadContext() {
  cReadContext& read = DefaultReadContext();
  FillReadContext(Database, read);
  read.startedByEditor = LaunchedByEditor.load() != 0;
  read.keepTestFlows = SystemData.m_KeepTestFlows != 0;
  read.commonPalette = nullptr;  // the program-wide CommonPalette
  read.stage = nullptr;          // the program-wide Stage
  read.commonPaletteCounts = PaletteCountsOf(CommonPalette);

  cSaveContext& save = SaveContext();
  save.system = &SystemData;
  save.worldMap = &WorldMap;
  save.stage = nullptr;
  // The game type and the start-file flag are copied as they stand at this call, so a later change
  // to the director reaches the save context only through another call.
  save.playMode = SceneDirector.m_nGameType;
  save.startFilePlay = SceneDirector.m_Startup.m_bStartFilePlay.load() != 0;
}
