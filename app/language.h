// The window's language: Japanese (the source texts, the default) or English (the catalogue
// i18n/velkid_en.ts, built into the program). The choice of the language menu is kept in the
// user's settings; `Velkid --language ja|en` overrides it for one run. Switching sends every open
// window a LanguageChange, on which each words itself again. Numbers, the listing and the saved
// files do not depend on it.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace velkid {

enum class Language { Japanese, English };

// "ja" or "en" (what --language and the settings take); nullopt for anything else.
std::optional<Language> LanguageNamed(const QString& code);
QString LanguageCode(Language language);

// The language the window shows now.
Language CurrentLanguage();

// Installs the language's translations (the program's and Qt's own dialogs'), and the output
// layer's translator; every window follows at once.
void SetLanguage(Language language);

// The language kept in the user's settings (Japanese when none, or none known, is kept).
Language SavedLanguage();
void SaveLanguage(Language language);

// The language a run starts in: --language CODE (or --language=CODE) among the arguments, else
// the saved one. An unknown code or a missing one: nullopt, and `error` says why.
std::optional<Language> StartLanguage(const QStringList& arguments, QString* error);

}  // namespace velkid
