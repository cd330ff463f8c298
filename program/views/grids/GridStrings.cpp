/*
 * Turns string ids into text for the grid and list pages and shows message boxes with those texts.
 * A lookup asks LoadStr first and falls back to a built-in table, so an entry here is used just as
 * long as LoadStr answers its id with an empty text. GridMessage resolves its text through the
 * same lookup, so boxes and grids agree on the wording of an id.
 */
#include "views/grids/GridStrings.h"

#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "base/StringTable.h"

namespace kalviro {
namespace {

// Texts are mostly Portuguese, and some are printf formats: 785 takes a double and then a string,
// 788 an int. Changing a placeholder means changing the Format call that uses it. The file dialog
// filters separate descriptions and patterns with | and end with ||. Ids must be unique, because
// the map built from this array keeps the first entry of an id and silently drops later ones.
const std::pair<const int, std::string> kTexts[] = {
    {14, "Arquivos Bellcore (*.sor; *.trc)|*.sor; *.trc|Todos os arquivos (*.*) |*.*||"},
    {33, "Fibra"},
    {67, "Número"},
    {68, "Motivo"},
    {69, "Local"},
    {70, "Valor"},
    {71, "Limite"},
    {72, "Unid."},
    {73, "Evento"},
    {93, "Nome do traço"},
    {164, "Local"},
    {175, "Arquivos duplicados"},
    {176, "Valor CRC"},
    {177, "Remover caixa de emenda"},
    {178, "Remover todas as caixas de emenda do projeto"},
    {180, "Nenhum item para exibir"},
    {183, "Assign Splice-Box to ALL Tabled-Traces..."},
    {300, "Erro\n\nNão é possível abrir a área de transferência!"},
    {397, "Medição em:"},
    {731, "Comprim. onda"},
    {736, "Perda de evento"},
    {737, "Reflect"},
    {738, "Perda de enlace"},
    {739, "Atenuação"},
    {740, "Comp. enlace"},
    {741, "Novo Evento"},
    {745, "Recalcular"},
    {746, "Fator de tolerância da posição do evento..."},
    {747, "Copiar evento para todos os traços carregados"},
    {748, "Este evento já existe em todos os outros traços."},
    {749, "Deseja adicionar este evento aos traços a seguir?\n\n"},
    {751, "Traços  /  Núm. Eventos"},
    {752, "Grade de MacroBending"},
    {754, "Incluído"},
    {755, "Modificado"},
    {756, "Fora da faixa"},
    {757, "Salvar como arquivo Excel (csv) ..."},
    {758, "Arquivo separado por vírgulas (*.csv)|*.csv|Todos os arquivos (*.*)|*.*||"},
    {759, "Não foi possível salvar o arquivo."},
    {760, "Excluir evento"},
    {761, "de %s"},
    {762, "de todos os traços carregados"},
    {763, "Definir limites para o teste de traços..."},
    {764, "Filtros de traços..."},
    {765, "Posição real:   "},
    {766, "Limite de teste de traço:      "},
    {767, "Evento anterior:  "},
    {768, "Número do evento:    "},
    {769, "Informações:          "},
    {770, "Comentário:            "},
    {771, "Grade de eventos"},
    {772, "Grade de teste"},
    {773, "Contribuição"},
    {774, "Traço da direção A"},
    {775, "Traço da direção B"},
    {777, "Tabela de Teste"},
    {779, "Caixa de emenda"},
    {781, "Exibir somente caixas de emenda"},
    {783, "Limites delta..."},
    {784, "Valor do limite delta inválido. O valor deve estar entre 0,00 e 5,00"},
    {785, "Posição real: %.4f%s"},
    {786, "Nome do arquivo: %s"},
    {787, "Valor: %.3fdB"},
    {788, "Índice: %d"},
    {790, "Comentário: %s"},
    {791, "Info: %s"},
    {792, "Limite: %.3f"},
    {793, "Delta: %.3f"},
    {797, "Resumo do técnico"},
    {802, "<nenhum>"},
    {807, "Ganho"},
    {808, "Fim"},
    {809, "Acum. Perda"},
    {810, "Iniciar energia"},
    {811, "PRO"},
    {812, "Quebra"},
    {813, "Evento faltante"},
    {814, "Estouro de fila - Há muitos erros"},
    {815, "Sem eventos!"},
    {817, "Contribuidores:"},
    {820, "Visão geral do teste de traço"},
    {821, "Exibir nome de arquivo"},
    {822, "Exibir caminhos completos de arquivos"},
    {823, "Exibir todos os arquivos"},
    {824, "Exibir apenas arquivos reprovados"},
    {839, "Exibir apenas caixas que NÃO sejam de emenda"},
    {845, "*** Recalcule as Grades de Macrobending/Resumo do técnico! ***"},
    {905, "<misturado>"},
    {908, "Centro de preferências"},
    {912, "Perda acum. (dB)"},
    {913, "Refl. máx. (dB)"},
    {914, "Ins. méd. (dB)"},
    {915, "Dist. ant."},
    {916, "Dist. fim"},
    {917, "Méd. (col-wise)"},
    {918, "Pos. Evento (%s)"},
    {919, "Aten. (%s)"},
    {921, "Exibição de tabela - "},
    {2083, "Copiar para a área de transferência"},
    {2088, "Fonte..."},
    {33205, "Não há duplicados no projeto atual"},
};

} // namespace

// Returns a reference, so the fallback texts live in function statics that outlast the call. An id
// found in neither table gives an empty string rather than an error.
const std::string& GridStr(int id) {
  const std::string& main = LoadStr(id);
  if (!main.empty()) return main;
  // Built once, on the first call that LoadStr cannot answer, and then reused by later lookups.
  static const std::map<int, std::string> own(std::begin(kTexts), std::end(kTexts));
  static const std::string none;
  const auto it = own.find(id);
  // The shared empty string gives an unknown id something valid to refer to; returning a temporary
  // here would leave the caller with a dangling reference.
  return it == own.end() ? none : it->second;
}

} // namespace kalviro

#include "base/Prompts.h"

namespace kalviro {

// Sends the id along with the resolved text, so the prompt handler receives both. The handler's
// answer is returned unchanged for the caller to compare with the button codes.
int GridMessage(int id, unsigned type, int helpId) {
  MessageBoxRequest request;
  request.stringId = id;
  request.text = GridStr(id);
  request.type = type;
  request.helpId = helpId;
  return GetPrompts().MessageBox(request);
}

} // namespace kalviro
