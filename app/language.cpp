/*
 * Holds the translators of the current language for the whole process and swaps them on a switch,
 * telling the open windows to word themselves again. StartLanguage and SavedLanguage only answer
 * which language to use, and SaveLanguage only stores a choice; none of them changes what is
 * shown. A choice takes effect through SetLanguage, which updates the state that CurrentLanguage
 * reads.
 */
#include "app/language.h"

#include <QApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>
#include <memory>

#include "output/wording.h"

namespace velkid {
namespace {

constexpr char kSettingsKey[] = "language";

struct Installed {
  Language language = Language::Japanese;
  std::unique_ptr<QTranslator> program;  // velkid_en for English
  std::unique_ptr<QTranslator> qt;       // Qt's own dialogs: qtbase_ja for Japanese
};

Installed& Current() {
  static Installed installed;
  return installed;
}

std::string TranslateForOutput(const char* context, const char* source) {
  return QCoreApplication::translate(context, source).toStdString();
}

QSettings Settings() { return QSettings(QStringLiteral("Velkid"), QStringLiteral("Velkid")); }

}  // namespace

// The match is exact and case-sensitive: "EN" or an empty text gives nullopt.
std::optional<Language> LanguageNamed(const QString& code) {
  if (code == QLatin1String("ja")) return Language::Japanese;
  if (code == QLatin1String("en")) return Language::English;
  return std::nullopt;
}

QString LanguageCode(Language language) {
  return language == Language::English ? QStringLiteral("en") : QStringLiteral("ja");
}

Language CurrentLanguage() { return Current().language; }

void SetLanguage(Language language) {
  Installed& installed = Current();
  SetTranslator(&TranslateForOutput);
  // installTranslator takes no ownership, so the old translators are removed from the application
  // before they are destroyed. Both slots are emptied whichever language comes next: going from
  // English to Japanese must not leave velkid_en answering.
  for (std::unique_ptr<QTranslator>* translator : {&installed.program, &installed.qt}) {
    if (*translator) QCoreApplication::removeTranslator(translator->get());
    translator->reset();
  }
  installed.language = language;
  auto load = [](std::unique_ptr<QTranslator>& slot, const QString& name, const QString& folder) {
    auto translator = std::make_unique<QTranslator>();
    // A catalogue that does not load leaves its slot empty and nothing installed, so its texts
    // stay as they are in the source.
    if (!translator->load(name, folder)) return;
    QCoreApplication::installTranslator(translator.get());
    slot = std::move(translator);
  };
  if (language == Language::English) {
    load(installed.program, QStringLiteral("velkid_en"), QStringLiteral(":/i18n"));
    // Qt's own texts that follow the locale (the type names of files in the Save As dialog).
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  } else {
    // Qt's own dialogs and boxes (file dialog, button texts) read Japanese like the rest.
    load(installed.qt, QStringLiteral("qtbase_ja"),
         QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  }
  // Installing and removing a translator posts every window a LanguageChange: delivered here,
  // so that every open window has followed once the switch returns.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

Language SavedLanguage() {
  // A key that was never written reads as an empty string, which names no language and so ends as
  // Japanese.
  return LanguageNamed(Settings().value(QLatin1String(kSettingsKey)).toString())
      .value_or(Language::Japanese);
}

void SaveLanguage(Language language) {
  QSettings settings = Settings();
  settings.setValue(QLatin1String(kSettingsKey), LanguageCode(language));
}

std::optional<Language> StartLanguage(const QStringList& arguments, QString* error) {
  std::optional<Language> chosen;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    QString code;
    if (arguments[i] == QLatin1String("--language")) {
      if (i + 1 == arguments.size()) {
        *error = QStringLiteral("--language needs a language: ja or en");
        return std::nullopt;
      }
      // Steps over the code as well, so that the loop does not look at it as an argument of its
      // own.
      code = arguments[++i];
    } else if (arguments[i].startsWith(QLatin1String("--language="))) {
      // 11 is the length of "--language=": "--language=en" leaves "en", and nothing after the sign
      // leaves an empty code, refused below.
      code = arguments[i].mid(11);
    } else {
      continue;
    }
    // The last option wins: "--language ja --language en" gives English. An unknown code ends the
    // search at once, even after a good one.
    chosen = LanguageNamed(code);
    if (!chosen) {
      *error = QStringLiteral("unknown language '%1' for --language: ja or en").arg(code);
      return std::nullopt;
    }
  }
  return chosen ? *chosen : SavedLanguage();
}

}  // namespace velkid
