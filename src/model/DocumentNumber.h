#pragma once
// CPF and CNPJ numbers: stored as their digits, shown grouped as
// ddd.ddd.ddd-dd and dd.ddd.ddd/dddd-dd. A digit is any character that
// represents a number, so digits typed in another script still count.

#include <QString>

#include <optional>

namespace varnel {

enum class DocumentKind { Cpf, Cnpj };

constexpr int kCpfDigits = 11;
constexpr int kCnpjDigits = 14;

constexpr int documentLength(DocumentKind kind) { return kind == DocumentKind::Cpf ? kCpfDigits : kCnpjDigits; }

// The numeric characters of text, in order, at most limit of them (no limit when negative).
QString documentDigits(const QString &text, int limit = -1);

// The digits of text, or nothing when it is absent or holds no digit: the
// form in which a number is stored.
std::optional<QString> storedDocument(const std::optional<QString> &text);

// The first digits of text, at most the kind's length, grouped. A partial
// number gets the matching start of the pattern with no trailing
// punctuation (four CPF digits give ddd.d); no digit gives an empty text.
QString groupDocument(const QString &text, DocumentKind kind);

} // namespace varnel
