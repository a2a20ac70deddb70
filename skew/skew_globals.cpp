// The global state of skew_sections and its end (see skew_globals.h).
#include "skew/skew_globals.h"

#include <cstdlib>
#include <new>

#include "common/program_end.h"

namespace {

// Static storage that destroyGlobals, not the language, tears down: the
// objects must go in a fixed order at exit, before anything they use.
alignas(TableDef) unsigned char layoutStorage[sizeof(TableDef)];
alignas(TableFile) unsigned char tableStorage[sizeof(TableFile)];
alignas(TableEditor) unsigned char editorStorage[sizeof(TableEditor)];
bool globalsAlive = false;

}  // namespace

// Dynamic initialisation within one file follows the order of definition.
TableDef& skewLayout = *::new (layoutStorage) TableDef;
TableFile& skewTable = *::new (tableStorage) TableFile;
TableEditor& skewEditor = *::new (editorStorage) TableEditor;

namespace {
[[maybe_unused]] const bool globalsRegistered = [] {
    globalsAlive = true;
    return std::atexit(destroyGlobals) == 0;
}();
}  // namespace

RoadNo currentRoad = ALL_ROADS;
std::int16_t snapStarted = 0;

void destroyGlobals() {
    if (!globalsAlive) return;
    globalsAlive = false;
    skewEditor.~TableEditor();
    skewTable.~TableFile();
    skewLayout.~TableDef();
}

void endSkewSections() {
    skewTable.save();
    exitProgram(snapStarted != 0 ? 1 : 0);
}
