/*
 * Defines the one shared instance, with both flags false until they are set.
 */
#include "app/dialogs/DialogSettings.h"

sDialogSettings DialogSettings;
