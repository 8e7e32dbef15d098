/*
 * Tests groupDocument, which inserts CPF (3.3.3-2) or CNPJ (2.3.3/4-2) separators into the digits
 * the text holds. It drops digits beyond the full length and places a separator only once a digit
 * follows it, so 1234 becomes 123.4. The cases cover bare, masked, too long, partial, digit-free
 * and Arabic-Indic input. storedDocument reduces text to bare digits.
 */
#include "model/DocumentNumber.h"

#include <gtest/gtest.h>

using namespace varnel;

namespace {

struct Grouping {
  const char *name;
  DocumentKind kind;
  QString text;
  QString grouped;
};

class DocumentGrouping : public testing::TestWithParam<Grouping> {};

TEST_P(DocumentGrouping, GroupsTheFirstDigits) {
  EXPECT_EQ(groupDocument(GetParam().text, GetParam().kind), GetParam().grouped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentGrouping,
    testing::Values(
        Grouping{"CpfBare", DocumentKind::Cpf, QStringLiteral("12345678901"), QStringLiteral("123.456.789-01")},
        Grouping{"CpfMasked", DocumentKind::Cpf, QStringLiteral("123.456.789-01"), QStringLiteral("123.456.789-01")},
        Grouping{"CpfTooLong", DocumentKind::Cpf, QStringLiteral("123456789012"), QStringLiteral("123.456.789-01")},
        Grouping{"CpfPartial", DocumentKind::Cpf, QStringLiteral("1234"), QStringLiteral("123.4")},
        Grouping{"CpfNoDigit", DocumentKind::Cpf, QStringLiteral(" — "), QString()},
        // Arabic-Indic digits are numbers too, and are kept as typed.
        Grouping{"CpfOtherScript", DocumentKind::Cpf, QStringLiteral("١٢٣٤"), QStringLiteral("١٢٣.٤")},
        Grouping{"CnpjBare", DocumentKind::Cnpj, QStringLiteral("12345678000190"),
                 QStringLiteral("12.345.678/0001-90")},
        Grouping{"CnpjTenDigits", DocumentKind::Cnpj, QStringLiteral("1234567800"), QStringLiteral("12.345.678/00")}),
    [](const testing::TestParamInfo<Grouping> &info) { return std::string(info.param.name); });

// Text without digits stores as nothing rather than as an empty string, and a missing value stays
// missing.
TEST(DocumentStorage, StoresDigitsOrNothing) {
  EXPECT_EQ(storedDocument(QStringLiteral("123.456.789-01")), QStringLiteral("12345678901"));
  EXPECT_EQ(storedDocument(QStringLiteral("  -./ ")), std::nullopt);
  EXPECT_EQ(storedDocument(std::nullopt), std::nullopt);
}

} // namespace
