/*
 * Tests the report helpers that turn customer and visit data into printable text and a PDF file
 * name. The text formatters run as one parameterised suite: each TextCase pairs a lambda wrapping
 * one formatter with an input and the expected text, and the case name becomes the test name.
 * File-name cases build a payload around a fixed visit id, so every expected name ends in its
 * first group, upper-cased. Long-name cases also measure the name in bytes and write a file under
 * it into a temporary folder. The address, date and images-page checks are plain tests.
 */
#include "reports/ReportValues.h"
#include "reports/ReportFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace varnel;

namespace {

struct TextCase {
  const char *name;
  // Taking std::optional lets one field hold any of the three formatters; the lambdas below adapt
  // each one to this signature.
  std::function<QString(const std::optional<QString> &)> format;
  std::optional<QString> input;
  QString expected;
};

// GoogleTest calls this overload to print a parameter, so a failure shows the case name instead of
// the struct's raw bytes.
void PrintTo(const TextCase &c, std::ostream *os) { *os << c.name; }

class ReportTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReportTextTest, PrintsTheValue) {
  const TextCase &c = GetParam();
  EXPECT_EQ(c.format(c.input), c.expected);
}

// Per the cases, absent or blank input gives "-". CPF grouping applies only to 11 digits and CNPJ
// grouping only to 14; anything else comes back trimmed, e.g. "  123.456-7 " gives "123.456-7".
const auto display = [](const std::optional<QString> &t) { return displayValue(t); };
const auto cpf = [](const std::optional<QString> &t) { return reportCPF(t); };
const auto cnpj = [](const std::optional<QString> &t) { return reportCNPJ(t); };

// The name generator uses param.name, so names must stay unique and be valid test-name
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Values, ReportTextTest,
    ::testing::Values(
        TextCase{"display_absent", display, std::nullopt, "-"}, TextCase{"display_empty", display, QString(), "-"},
        TextCase{"display_blank_with_breaks", display, QStringLiteral(" \n\t\r\n "), "-"},
        TextCase{"display_trims", display, QStringLiteral("  Dra. Ana \n"), "Dra. Ana"},
        TextCase{"display_keeps_inner_breaks", display, QStringLiteral(" a\nb "), "a\nb"},
        TextCase{"cpf_digits", cpf, QStringLiteral("12345678901"), "123.456.789-01"},
        TextCase{"cpf_already_grouped", cpf, QStringLiteral("123.456.789-01"), "123.456.789-01"},
        TextCase{"cpf_blanks_around", cpf, QStringLiteral(" 123 456 789 01 "), "123.456.789-01"},
        TextCase{"cpf_too_few_digits", cpf, QStringLiteral("  123.456-7 "), "123.456-7"},
        TextCase{"cpf_cnpj_digits", cpf, QStringLiteral("12345678000195"), "12345678000195"},
        TextCase{"cpf_absent", cpf, std::nullopt, "-"}, TextCase{"cpf_blank", cpf, QStringLiteral("   "), "-"},
        TextCase{"cnpj_digits", cnpj, QStringLiteral("12345678000195"), "12.345.678/0001-95"},
        TextCase{"cnpj_already_grouped", cnpj, QStringLiteral("12.345.678/0001-95"), "12.345.678/0001-95"},
        TextCase{"cnpj_cpf_digits", cnpj, QStringLiteral(" 12345678901 "), "12345678901"},
        TextCase{"cnpj_absent", cnpj, std::nullopt, "-"}),
    [](const auto &info) { return std::string(info.param.name); });

// Only the id and names are set; every address field stays at its default, which the address test
// relies on for its absent parts.
Cliente clienteNamed(const QString &nomeRazao, std::optional<QString> nomeFantasia) {
  Cliente cliente;
  cliente.id = QUuid::createUuid();
  cliente.nomeRazao = nomeRazao;
  cliente.nomeFantasia = std::move(nomeFantasia);
  return cliente;
}

TEST(ReportAddress, JoinsTheNonBlankPartsInOrder) {
  Cliente cliente = clienteNamed("X", std::nullopt);
  cliente.endereco = QStringLiteral(" Rua das Flores, 10 \n");
  cliente.bairro = QStringLiteral("   ");
  cliente.cidade = QStringLiteral("Curitiba");
  cliente.uf = QStringLiteral("PR");
  cliente.cep = QStringLiteral("80000000");
  // The blank bairro is dropped and endereco is trimmed, leaving four parts joined with " - ".
  EXPECT_EQ(reportAddress(cliente), "Rua das Flores, 10 - Curitiba - PR - 80000000");

  Cliente onlyCity = clienteNamed("X", std::nullopt);
  onlyCity.cidade = QStringLiteral("Castro");
  EXPECT_EQ(reportAddress(onlyCity), "Castro");

  Cliente blank = clienteNamed("X", std::nullopt);
  blank.endereco = QStringLiteral("  ");
  EXPECT_EQ(reportAddress(blank), "-");
  EXPECT_EQ(reportAddress(std::nullopt), "-");
}

// Local 23:30 falls on 6 March in UTC wherever local time is behind UTC. The toUTC check therefore
// catches a reportDate that formats the UTC date rather than converting to local time.
TEST(ReportDates, UseDayMonthYearInLocalTime) {
  const QDateTime evening(QDate(2024, 3, 5), QTime(23, 30));
  EXPECT_EQ(reportDate(evening), "05/03/2024");
  EXPECT_EQ(reportDate(evening.toUTC()), "05/03/2024");
  EXPECT_EQ(reportDate(std::nullopt), "-");
  EXPECT_EQ(reportDateTime(evening), "05/03/2024 23:30");
}

struct FileNameCase {
  const char *name;
  std::optional<Cliente> cliente;
  QString visitId;
  QString expected;
};

void PrintTo(const FileNameCase &c, std::ostream *os) { *os << c.name; }

class ReportFileNameTest : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(ReportFileNameTest, BuildsTheName) {
  const FileNameCase &c = GetParam();
  AtendimentoExternoPDFPayload payload;
  payload.atendimento = AtendimentoExterno::create(QUuid::createUuid(), QUuid::createUuid());
  // create assigns a random id; replacing it with the fixed one makes the expected suffix
  // knowable.
  payload.atendimento.id = QUuid::fromString(c.visitId);
  // QUuid::fromString returns a null id on malformed text, so this stops a mistyped visitId from
  // producing a confusing name mismatch.
  ASSERT_FALSE(payload.atendimento.id.isNull());
  payload.cliente = c.cliente;
  EXPECT_EQ(reportFileName(payload), c.expected);
}

const QString visitId = QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301");

// The cases show accents folded to ASCII, runs of other characters becoming one dash with end
// dashes stripped, and underscore kept. An empty slug leaves a double dash, the legal name stands
// in when there is no trade name, and no customer gives "atendimento".
INSTANTIATE_TEST_SUITE_P(
    Names, ReportFileNameTest,
    ::testing::Values(
        FileNameCase{"accents_folded", clienteNamed("Razão", QStringLiteral("Clínica São José")), visitId,
                     "relatorio-atendimento-Clinica-Sao-Jose-3F2504E0.pdf"},
        FileNameCase{"no_customer", std::nullopt, visitId, "relatorio-atendimento-atendimento-3F2504E0.pdf"},
        FileNameCase{"legal_name_without_trade_name", clienteNamed("Agropecuária Ltda.", std::nullopt), visitId,
                     "relatorio-atendimento-Agropecuaria-Ltda-3F2504E0.pdf"},
        FileNameCase{"empty_trade_name", clienteNamed("Razão", QString()), visitId,
                     "relatorio-atendimento--3F2504E0.pdf"},
        FileNameCase{"trade_name_of_symbols_only", clienteNamed("Razão", QStringLiteral(" *** / ")), visitId,
                     "relatorio-atendimento--3F2504E0.pdf"},
        FileNameCase{"runs_collapse_and_ends_strip",
                     clienteNamed("R", QStringLiteral("  --Açaí & Cia. / Filial_2--  ")), visitId,
                     "relatorio-atendimento-Acai-Cia-Filial_2-3F2504E0.pdf"},
        FileNameCase{"path_separators_never_survive", clienteNamed("R", QStringLiteral("../../etc/passwd")), visitId,
                     "relatorio-atendimento-etc-passwd-3F2504E0.pdf"}),
    [](const auto &info) { return std::string(info.param.name); });

// Long trade names: the name stays within what one file name may hold, in
// bytes, keeps its form, and the file can be written.
struct LongNameCase {
  const char *name;
  QString tradeName;
  QString expectedSlug;
};

void PrintTo(const LongNameCase &c, std::ostream *os) { *os << c.name; }

class ReportLongFileNameTest : public ::testing::TestWithParam<LongNameCase> {};

TEST_P(ReportLongFileNameTest, StaysUnder255BytesAndCanBeWritten) {
  const LongNameCase &c = GetParam();
  AtendimentoExternoPDFPayload payload;
  payload.atendimento = AtendimentoExterno::create(QUuid::createUuid(), QUuid::createUuid());
  payload.atendimento.id = QUuid::fromString(visitId);
  payload.cliente = clienteNamed(QStringLiteral("Razão"), c.tradeName);

  const QString fileName = reportFileName(payload);
  // QFile::encodeName gives the bytes the file system sees; 255 bytes is the usual per-name limit
  // on Linux file systems.
  EXPECT_LT(QFile::encodeName(fileName).size(), 255);
  // multibyte_300 folds 300 two-byte ç to 219 one-byte c. For accented words, 54 copies of "Cao-"
  // make 216 chars, plus "Cao" gives 219. For cut_on_a_dash, 73 copies of "ab-" would end in a
  // dash at 219; stripping it leaves 72 copies plus "ab", 218 chars.
  EXPECT_EQ(fileName, QStringLiteral("relatorio-atendimento-") + c.expectedSlug + QStringLiteral("-3F2504E0.pdf"));

  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // Writing shows the file system accepts the name, not only that the byte count passes.
  EXPECT_NO_THROW(writeFileAtomically(folder.path(), fileName, QByteArray("%PDF-1.4")));
  EXPECT_TRUE(QFile::exists(folder.filePath(fileName)));
}

// 254 bytes in all: 22 before the slug and 13 after it leave 219.
INSTANTIATE_TEST_SUITE_P(Names, ReportLongFileNameTest,
                         ::testing::Values(LongNameCase{"short_name_untouched", QStringLiteral("Clínica São José"),
                                                        QStringLiteral("Clinica-Sao-Jose")},
                                           LongNameCase{"ascii_300", QString(300, u'a'), QString(219, u'a')},
                                           LongNameCase{"multibyte_300", QString(300, QChar(0x00E7)),
                                                        QString(219, u'c')},
                                           LongNameCase{"accented_words_300", QStringLiteral("Ção ").repeated(75),
                                                        QStringLiteral("Cao-").repeated(54) + QStringLiteral("Cao")},
                                           LongNameCase{"cut_on_a_dash_strips_it", QStringLiteral("ab ").repeated(100),
                                                        QStringLiteral("ab-").repeated(72) + QStringLiteral("ab")}),
                         [](const auto &info) { return std::string(info.param.name); });

// A default payload has no images and no notes; whitespace-only notes do not count.
TEST(ReportImagesPage, IsNeededForImagesOrNonBlankNotes) {
  AtendimentoExternoPDFPayload payload;
  EXPECT_FALSE(needsImagesPage(payload));
  payload.atendimento.imagensObservacoes = QStringLiteral(" \n ");
  EXPECT_FALSE(needsImagesPage(payload));
  payload.atendimento.imagensObservacoes = QStringLiteral("Curral");
  EXPECT_TRUE(needsImagesPage(payload));
  // Resetting the notes makes the last check depend on the image alone.
  payload.atendimento.imagensObservacoes.reset();
  payload.imagens.append(QImage(4, 4, QImage::Format_RGB32));
  EXPECT_TRUE(needsImagesPage(payload));
}

} // namespace
