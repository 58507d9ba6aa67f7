#pragma once

#include <QString>

#include <functional>

// A text the window shows, made for a language: a switch of language shows it
// again in the new one. A plain QString is a text of no language (a name, the
// server's own words) and stays as it is.
class TLanguageText {
 public:
  TLanguageText() = default;
  TLanguageText(QString fixed);  // NOLINT: a plain text is a text of every language
  explicit TLanguageText(std::function<QString(int language)> make) : make_(std::move(make)) {}

  // Text `id` of the captions and messages table.
  static TLanguageText Message(int id);
  // Text `id` of the connection-state table.
  static TLanguageText State(int id);
  // A text already made in `language`: the table text it is, when it is one,
  // else the text as it stands.
  static TLanguageText Recognised(const QString& text, int language);

  QString In(int language) const { return make_ ? make_(language) : QString(); }

  friend TLanguageText operator+(const TLanguageText& a, const TLanguageText& b);

 private:
  std::function<QString(int)> make_;
};
