// The options screen of the Опции title: a pull-down of the settings, each switched by Enter, and
// the dialog for the user name that signs the operations.
#pragma once

#include "runtime/short_string.h"

namespace kvl {

struct OptionsScreenState {
    int choice = 1;  // the item the pull-down opens on, kept between openings
    // The user name the operation files were indexed under at start, taken at the first opening:
    // only this screen changes the name.
    bool startUpNameKnown = false;
    ShortString<12> startUpUserName;
};

extern OptionsScreenState optionsScreenState;

void resetOptionsScreen();

// Runs the pull-down under the Опции title. After an action it ends as if Esc had been pressed;
// otherwise uiInput.lastKey holds the key that ended the menu (Left and Right move along the bar).
void optionsScreen();

// The box asking for the user name: a blank answer stands for "NOSTAMP", an answer with a blank
// or the stamp mark in it is refused and edited again, small Latin letters become capitals.
void editUserName();

// Makes optionsScreen the main loop's screen for the Опции title.
void installOptionsScreen();

}  // namespace kvl
