// How the texts a person reads come to be in that person's language. Every such text is written
// once, in Japanese, the source language, marked so that Qt Linguist's lupdate collects it into
// the catalogue (i18n/velkid_en.ts holds the English): in the Qt faces with tr() or
// QCoreApplication::translate, here and in the rest of the output layer with VELKID_TEXT at the
// text's definition and Word() where it is shown. The output layer has no Qt: the window
// installs its translation (app/language.h); without one, as in velkid-cli and its batch
// protocol, Word() gives the Japanese source unchanged. Where a face without Qt speaks English
// (velkid-cli's comparison table, Python), English() reads the same catalogue: the build writes
// the .ts file's English into a table of this layer (i18n/english_catalogue.py), so the English
// too has one home.
#pragma once

#include <initializer_list>
#include <span>
#include <string>

// Marks a source text of the catalogue under its context; the text itself, unchanged. lupdate
// reads it as QT_TRANSLATE_NOOP (i18n/CMakeLists.txt gives it the alias).
#define VELKID_TEXT(context, source) source

namespace velkid {

// The translation of a source text of the given context (UTF-8 both ways).
using Translator = std::string (*)(const char* context, const char* source);

// Installs the face's translation (nullptr: the source texts again). Texts are worded in the
// window's thread; the translator is read atomically all the same.
void SetTranslator(Translator translator);

// The text in the language of the face: the installed translation, else the source.
std::string Word(const char* context, const char* source);

// One text of the catalogue with its English.
struct CatalogueEntry {
  const char* context;
  const char* source;   // Japanese
  const char* english;  // finished
};

// The English of the catalogue as the build wrote it from i18n/velkid_en.ts (Qt's own contexts
// left out), ordered by context, then source, byte for byte.
std::span<const CatalogueEntry> EnglishCatalogue();

// The English of a source text, whatever the face installed; a text the catalogue lacks reads
// as its source (the catalogue's test holds every text of the output layer to a finished
// English).
std::string English(const char* context, const char* source);

// A worded pattern with %1 .. %9 filled in, in one pass (a filled-in text that itself holds "%2"
// stays as it is), in whatever order the language puts them.
std::string Filled(const std::string& pattern, std::initializer_list<std::string> texts);

// The context of the output layer's messages (output/messages.h).
inline constexpr char kMessagesContext[] = "Messages";

}  // namespace velkid
