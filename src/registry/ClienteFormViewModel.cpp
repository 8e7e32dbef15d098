/*
 * Keeps the working copy of one customer for the form: the existing customer or a new one with a
 * fresh id, plus an optional failure from an earlier save. The optional text fields are reached
 * through slot by Field. CPF and CNPJ go through mask helpers that yield digits, and setting one
 * clears the other. finished gives the customer to hand over, with both documents passed through
 * storedDocument.
 */
#include "registry/ClienteFormViewModel.h"

namespace varnel {

namespace {

Cliente freshCliente() {
  Cliente cliente;
  cliente.id = QUuid::createUuid();
  return cliente;
}

} // namespace

ClienteFormViewModel::ClienteFormViewModel(std::optional<Cliente> editing, std::optional<QString> failure,
                                           QObject *parent)
    : QObject(parent), m_cliente(editing ? std::move(*editing) : freshCliente()), m_failure(std::move(failure)) {}

QString ClienteFormViewModel::title() const {
  // Unlike canSave, the title trims the name, so blanks alone keep the new-customer title.
  return m_cliente.nomeRazao.trimmed().isEmpty() ? QStringLiteral("Novo Cliente") : QStringLiteral("Editar Cliente");
}

bool ClienteFormViewModel::canSave() const { return !m_cliente.nomeRazao.trimmed().isEmpty(); }

// Maps each listed Field to its optional member, so one setter and one getter serve all of them.
std::optional<QString> &ClienteFormViewModel::slot(Field field) {
  switch (field) {
  case Field::NomeFantasia:
    return m_cliente.nomeFantasia;
  case Field::Email:
    return m_cliente.email;
  case Field::Telefone:
    return m_cliente.telefone;
  case Field::Whatsapp:
    return m_cliente.whatsapp;
  case Field::Endereco:
    return m_cliente.endereco;
  case Field::Bairro:
    return m_cliente.bairro;
  case Field::Cidade:
    return m_cliente.cidade;
  case Field::Uf:
    return m_cliente.uf;
  case Field::Cep:
    return m_cliente.cep;
  case Field::CodigoExterno:
    return m_cliente.codigoExterno;
  }
  // This is reached only with a Field value the switch does not list.
  Q_UNREACHABLE();
}

QString ClienteFormViewModel::text(Field field) const {
  // slot is non-const only because it returns a mutable reference. text only reads through it, and
  // an absent value reads as an empty string.
  return const_cast<ClienteFormViewModel *>(this)->slot(field).value_or(QString());
}

void ClienteFormViewModel::setNomeRazao(const QString &text) {
  if (text == m_cliente.nomeRazao)
    return;
  m_cliente.nomeRazao = text;
  emit changed();
}

void ClienteFormViewModel::setText(Field field, const QString &text) {
  // Empty text is stored as absent, so clearing a field that was never filled compares equal and
  // emits nothing.
  std::optional<QString> value = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
  std::optional<QString> &stored = slot(field);
  if (stored == value)
    return;
  stored = std::move(value);
  emit changed();
}

MaskedEdit ClienteFormViewModel::editCpf(const QString &typed, int cursor) {
  // The digits come from the mask helper. An empty result clears the CPF, while any digits replace
  // it and clear the CNPJ, so at most one document is kept. changed is emitted on every call, and
  // the edit goes back to the caller.
  MaskedEdit edit = varnel::editCpf(typed, cursor);
  if (edit.digits.isEmpty()) {
    m_cliente.cpf.reset();
  } else {
    m_cliente.cpf = edit.digits;
    m_cliente.cnpj.reset();
  }
  emit changed();
  return edit;
}

MaskedEdit ClienteFormViewModel::editCnpj(const QString &typed, int cursor) {
  // This mirrors editCpf: CNPJ digits clear the CPF, and an empty result clears only the CNPJ.
  MaskedEdit edit = varnel::editCnpj(typed, cursor);
  if (edit.digits.isEmpty()) {
    m_cliente.cnpj.reset();
  } else {
    m_cliente.cnpj = edit.digits;
    m_cliente.cpf.reset();
  }
  emit changed();
  return edit;
}

Cliente ClienteFormViewModel::finished() const {
  Cliente cliente = m_cliente;
  // Only the copy is adjusted, so the working copy keeps its values while the form stays open.
  cliente.cpf = storedDocument(cliente.cpf);
  cliente.cnpj = storedDocument(cliente.cnpj);
  return cliente;
}

} // namespace varnel
