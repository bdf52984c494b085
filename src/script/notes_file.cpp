/*
 * Opens the notes file from the data directory in the configured editor, or in the desktop's
 * default opener when no editor is set, and builds the line to show when the start fails.
 */
#include "script/notes_file.h"

#include "text/byte_string.h"
#include "text/cp874.h"

namespace torva::script {

namespace {

// The launch result reported when the program could not be started.
constexpr std::string_view kNotStarted = "2";

}  // namespace

std::optional<std::string> EditNotes(platform::Launcher& launcher, const platform::DataDir& data_dir,
                                     std::string_view editor) {
  const std::filesystem::path notes = data_dir.File(kNotesFile);
  std::string error;
  const bool started = editor.empty() ? launcher.OpenDocument(notes, &error)
                                      : launcher.StartProgram(platform::NameToPath(editor), {notes.string()}, &error);
  if (started) return std::nullopt;
  const std::string command =
      editor.empty() ? text::Utf8ToCp874(notes.string()) : text::Cat({editor, " ", text::Utf8ToCp874(notes.string())});
  // The line always ends in kNotStarted; with editor "vi" it reads "Unable to load vi ", then the
  // notes path, then " Error: 2".
  return text::Cat({"Unable to load ", command, " Error: ", kNotStarted});
}

}  // namespace torva::script
