// The whole run as the user meets it, from reading the title to starting the
// installed screen saver. Each stage goes on or stops the run; a stage that
// stops has asked its own question, and nothing more is shown.
#pragma once

void RunSetupSequence();
