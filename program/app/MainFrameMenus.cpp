// The main frame's menu (resource 129), its three tool bars and the program's icons.
#include <QApplication>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolBar>

#include "base/CommandIds.h"
#include "app/MainFrame.h"
#include "app/OtdrApp.h"

namespace kalviro {
namespace {

// A tool-bar picture: a glyph on a small rounded tile.
QIcon Glyph(const QString& text, QColor tile, QColor ink = Qt::white) {
  // The tile is drawn at 32 x 32 and the tool bars show it at 22 x 22, so every measure below is
  // in the larger grid and shrinks on screen.
  QPixmap pm(32, 32);
  // A new QPixmap holds undefined pixels; the fill clears them and keeps the corners outside the
  // rounded tile transparent.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(tile.darker(140));
  p.setBrush(tile);
  // The half-pixel inset puts the one-pixel outline on whole pixels: centred on 2.5 it covers 2 to
  // 3, and on the far side, at 29.5, it covers 29 to 30. Whole coordinates would smear it over two
  // rows under antialiasing.
  p.drawRoundedRect(QRectF(2.5, 2.5, 27, 27), 6, 6);
  QFont f(QStringLiteral("Liberation Sans"));
  f.setBold(true);
  f.setPixelSize(text.size() > 2 ? 10 : text.size() == 2 ? 13 : 17);
  p.setFont(f);
  // Text is drawn with the pen, which still holds the darker outline colour here.
  p.setPen(ink);
  p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, text);
  return QIcon(pm);
}

// Takes the picture from the running widget style, so these buttons follow the desktop's look. It
// needs the QApplication to exist, which is why it is called while the bars are built and not from
// a constant.
QIcon Std(QStyle::StandardPixmap which) { return QApplication::style()->standardIcon(which); }

// One tile colour for each group of commands, so a button can be placed by colour before its glyph
// is read. The start/stop and Excel buttons pass their own greens instead.
const QColor kProject(0x2b, 0x6c, 0xb0), kView(0x3f, 0x8f, 0x4f), kInstrument(0xc0, 0x6a, 0x1d),
    kProcess(0x7a, 0x4b, 0xa8), kFilter(0x4a, 0x5a, 0x6a), kGrid(0x1f, 0x87, 0x8c);

} // namespace

// Makes the three bars and fills them from the shared command actions. A button is the action of
// its command id, not a separate object, so the icon and tip set here belong to the command, and
// BuildMenus asks for the same ids to add text, shortcut and check state. The order of the calls
// is the order on screen.
void CMainFrame::BuildToolBars() {
  otdr::ui::CommandActions& actions = Actions();
  auto makeBar = [this](uint32_t id, const QString& title) {
    // The frame is the parent and so owns the bar.
    auto* bar = new QToolBar(title, this);
    // Qt's window state functions find a bar by its object name. The name is the command id in
    // decimal, so changing an id also changes the name under which a saved layout knows the bar.
    bar->setObjectName(QString::number(id));
    bar->setIconSize(QSize(22, 22));
    bar->setMovable(true);
    // All the bars go to the top area, so they first line up in the order made: main, process,
    // filter.
    addToolBar(Qt::TopToolBarArea, bar);
    Actions().AttachIdleWidget(bar);
    return bar;
  };
  // Puts the command's action on the bar and gives it a picture. No check flag or text is passed,
  // so a bar command that is checkable gets that from BuildMenus.
  auto button = [&actions](QToolBar* bar, uint32_t id, const QIcon& icon, const QString& tip) {
    QAction* a = actions.Action(id);
    a->setIcon(icon);
    // An empty tip would leave the action's present tool tip alone; the calls below all pass one.
    if (!tip.isEmpty()) a->setToolTip(tip);
    bar->addAction(a);
  };

  // Main tool bar (resource 128).
  toolBar_ = makeBar(cmd::kViewToolBar, QStringLiteral("Barra de ferramentas principal"));
  button(toolBar_, cmd::kOpenProject, Std(QStyle::SP_DirOpenIcon), QStringLiteral("Abrir projeto"));
  button(toolBar_, cmd::kSaveProject, Std(QStyle::SP_DialogSaveButton), QStringLiteral("Salvar projeto"));
  button(toolBar_, cmd::kMultiFibreTest, Glyph("MF", kInstrument), QStringLiteral("Configurar teste multifibra"));
  button(toolBar_, cmd::kFindDuplicates, Glyph("=", kProject), QStringLiteral("Obter arquivos duplicados"));
  toolBar_->addSeparator();
  button(toolBar_, cmd::kShowOnlyCurrent, Glyph("1G", kView),
         QStringLiteral("Exibir apenas arquivo atual na exibição de gráfico"));
  button(toolBar_, cmd::kShowOnlyCurrentTable, Glyph("1T", kView),
         QStringLiteral("Exibir apenas arquivo atual na exibição de tabela"));
  toolBar_->addSeparator();
  // The arrow is a single character once decoded from UTF-8, so Glyph draws it at its largest
  // size, 17 pixels.
  button(toolBar_, cmd::kConnectDialog, Glyph(QString::fromUtf8("\u21c4"), kInstrument), QStringLiteral("Conectar"));
  button(toolBar_, cmd::kDeviceFileCopy, Glyph(QString::fromUtf8("\u21f5"), kInstrument),
         QStringLiteral("Copiar arquivos de/para o dispositivo"));
  // One button serves both start and stop. The Medição menu has separate ids for running and
  // stopping, so this command is reached from the bar and gets no menu text in BuildMenus.
  button(toolBar_, cmd::kMeasureStartStop, Glyph(QString::fromUtf8("\u25b6"), QColor(0x2e, 0x8b, 0x57)),
         QStringLiteral("Iniciar / Parar"));
  toolBar_->addSeparator();
  button(toolBar_, cmd::kExportExcel, Glyph("XL", QColor(0x1d, 0x6f, 0x42)), QStringLiteral("Exportar para o Excel"));
  button(toolBar_, cmd::kMacroBendRefresh, Glyph(QString::fromUtf8("\u21bb"), kGrid),
         QStringLiteral("Atualizar a Grade de Macrobending"));
  // The two-character glyph sets this apart from the plain refresh button beside it. Neither
  // command is added in BuildMenus, so the tip given here is the description the user sees.
  button(toolBar_, cmd::kMacroBendAlways, Glyph(QString::fromUtf8("A\u21bb"), kGrid),
         QStringLiteral("Sempre atualizar a Grade de Macrobending"));

  // Document-process tool bar (resource 110).
  processBar_ = makeBar(cmd::kViewProcessBar, QStringLiteral("Processo doc. principal"));
  button(processBar_, cmd::kNewProjectWizard, Glyph(QString::fromUtf8("\u2605"), kProject),
         QStringLiteral("Criar novo projeto usando o Assistente"));
  button(processBar_, cmd::kCopyToB, Glyph(QString::fromUtf8("A\u2192B"), kProcess), QStringLiteral("Copy to B direction"));
  button(processBar_, cmd::kProcessAB, Glyph("AB", kProcess), QStringLiteral("Process A and B traces"));
  button(processBar_, cmd::kScanAll, Glyph(QString::fromUtf8("\u2315"), kProcess), QStringLiteral("Examinar todos os traços"));
  button(processBar_, cmd::kCreateTemplate, Glyph("T", kProcess), QStringLiteral("Criar traço modelo"));
  // The bar uses its own id for the two-way batch, and another for processing several traces,
  // where the menus use kTwoWayBatch and kProcessMultiple. A change to how one of these commands
  // is handled or enabled has to consider both names.
  button(processBar_, cmd::kTwoWayBatchBar, Glyph(QString::fromUtf8("\u21c6"), kProcess), QStringLiteral("Lote bidirecional"));
  button(processBar_, cmd::kProcessMultipleBar, Glyph(QString::fromUtf8("\u2211"), kProcess), QStringLiteral("Proc. vários traços"));

  // Filter tool bar (resource 757).
  filterBar_ = makeBar(cmd::kViewFilterBar, QStringLiteral("Acesso rápido aos filtros"));
  button(filterBar_, cmd::kFilters, Glyph("F", kFilter), QStringLiteral("Chamar filtros de projeto"));
  button(filterBar_, cmd::kFilterPrevBatch, Glyph(QString::fromUtf8("\u25c0"), kFilter),
         QStringLiteral("Inserir \"N\" lote de arquivos anterior"));
  button(filterBar_, cmd::kFilterApply, Glyph(QString::fromUtf8("\u2713"), kFilter), QStringLiteral("Aplicar filtros agora!"));
  // The same triangle as the start/stop button; the grey filter tile and the tip tell them apart.
  button(filterBar_, cmd::kFilterNextBatch, Glyph(QString::fromUtf8("\u25b6"), kFilter),
         QStringLiteral("Inserir próximo \"N\" lote de arquivos"));
  button(filterBar_, cmd::kFilterSteps, Glyph("#", kFilter), QStringLiteral("Filtro nos degraus"));
  button(filterBar_, cmd::kFilterLocation, Glyph("L", kFilter), QStringLiteral("Filtro baseado na Localização"));
  button(filterBar_, cmd::kFilterLocationA, Glyph("A", kFilter), QStringLiteral("Add A location trace files"));
  button(filterBar_, cmd::kFilterLocationB, Glyph("B", kFilter), QStringLiteral("Add B location trace files"));
  // "AB" also marks the A and B processing button on the process bar, so here too the tile colour
  // carries the difference.
  button(filterBar_, cmd::kFilterTwoWay, Glyph("AB", kFilter), QStringLiteral("Adicionar arquivos de média bidirecional"));
  button(filterBar_, cmd::kFilterFailed, Glyph(QString::fromUtf8("\u2717"), kFilter), QStringLiteral("Adicionar arquivos reprovados"));
  button(filterBar_, cmd::kFilterWavelength, Glyph(QString::fromUtf8("\u03bb"), kFilter),
         QStringLiteral("Arquivos de filtro baseados no Comprimento de onda"));
  button(filterBar_, cmd::kFilterRetain, Glyph("R", kFilter), QStringLiteral("Reter arquivos exibidos atualmente"));
}

// Builds the menu bar from top to bottom with three helpers: one opens a top-level menu, one a
// submenu, and one adds a command. Each menu made here, the recent lists included, is also
// attached to the command actions; a menu added without that step would be left out of their
// updating.
void CMainFrame::BuildMenus() {
  otdr::ui::CommandActions& actions = Actions();
  // Looks up the command's action, then sets its text, shortcut, check state and status tip before
  // adding it. The action may already sit on a tool bar, so what is set here changes that button
  // too.
  auto add = [&actions](QMenu* m, uint32_t id, const char* text, bool checkable = false) {
    QAction* a = actions.Action(id, QString::fromUtf8(text), checkable);
    // A menu text set here wins over a tool-bar action made first without one.
    QString label = QString::fromUtf8(text);
    // The part after the tab is the shortcut. In "&Salvar arquivo\tCtrl+S" the tab is at index 15,
    // so the shortcut is read from index 16 and the label is cut to its first 15 characters.
    // Without a tab, a shortcut the action already has stays.
    if (int tab = label.indexOf('\t'); tab >= 0) {
      a->setShortcut(QKeySequence(label.mid(tab + 1)));
      label.truncate(tab);
    }
    a->setText(label);
    // The flag can be switched on but not off: an action that is checkable already stays so when
    // it is added again without the flag.
    a->setCheckable(a->isCheckable() || checkable);
    // A command with no message text keeps whatever status tip it had.
    const QString prompt = MessageString(id);
    if (!prompt.isEmpty()) a->setStatusTip(prompt);
    m->addAction(a);
    return a;
  };
  // Opens a submenu inside the given menu; the parent menu owns it.
  auto menu = [&actions](QMenu* parent, const char* title) {
    QMenu* m = parent->addMenu(QString::fromUtf8(title));
    actions.AttachMenu(m);
    return m;
  };
  auto top = [this, &actions](const char* title) {
    QMenu* m = menuBar()->addMenu(QString::fromUtf8(title));
    actions.AttachMenu(m);
    return m;
  };

  QMenu* file = top("&Arquivo");
  add(file, cmd::kNewProjectWizard, "Novo projeto (Assistente)...");
  add(file, cmd::kNewProject, "Novo projeto (vazio)");
  add(file, cmd::kOpenProject, "Abrir projeto...");
  add(file, cmd::kSaveProject, "Salvar projeto");
  add(file, cmd::kSaveProjectAs, "Salvar projeto como...");
  add(file, cmd::kCloseProject, "Fechar projeto");
  file->addSeparator();
  QAction* open = add(file, cmd::kFileOpen, "&Abrir traço...\tCtrl+O");
  // setShortcuts replaces the list that add() has just set from the label, so Ctrl+O is repeated.
  // The first entry is the one Qt shows in the menu.
  open->setShortcuts({QKeySequence("Ctrl+O"), QKeySequence("Ctrl+I")});
  add(file, cmd::kFileSave, "&Salvar arquivo\tCtrl+S");
  add(file, cmd::kFileSaveAs, "Salvar arquivo como...");
  add(file, cmd::kFileSaveAll, "Salvar todos os arquivos");
  add(file, cmd::kTraceBrowser, "Navegador de traços...");
  file->addSeparator();
  add(file, cmd::kMultiFibreTest, "Configurar teste multifibra...");
  add(file, cmd::kFindDuplicates, "Obter arquivos duplicados");
  file->addSeparator();
  add(file, cmd::kPrint, "Im&primir...\tCtrl+P");
  add(file, cmd::kPrintPreview, "Visualizar i&mpressão");
  add(file, cmd::kPrintSetup, "Configurar impressão...");
  add(file, cmd::kPrintSeveral, "Imprimir vários traços...");
  file->addSeparator();
  // The recent lists fill their menus as they open (before the update rule runs).
  COtdrApp* app = app_;
  // Makes a submenu whose entries come from a recent list. The list is held by reference and read
  // at each opening, so files added later appear without rebuilding the menu; the list must
  // therefore outlive the frame, and ExitInstance deletes the frame while the application object
  // still stands.
  auto recent = [&](const char* title, otdr::ui::RecentFileList& list, uint32_t first) {
    QMenu* m = file->addMenu(QString::fromUtf8(title));
    // The placeholder gives the menu an entry before its first opening. It uses the first id of
    // the range, the same id UpdateMenu starts from.
    m->addAction(actions.Action(first, QStringLiteral("<nenhum>")));
    connect(m, &QMenu::aboutToShow, this, [this, m, &list, first] {
      list.UpdateMenu(m, first, QStringLiteral("<nenhum>"), [this](uint32_t id) { return Actions().Action(id); });
    });
    // Attached only after the fill is connected. Qt calls slots in the order of connection, so
    // swapping the two steps could let the update rule run on the old entries.
    actions.AttachMenu(m);
  };
  recent("Projetos recentes", app->RecentProjects(), cmd::kRecentProjectFirst);
  recent("Arquivos recentes", app->RecentFiles(), cmd::kRecentFileFirst);
  file->addSeparator();
  add(file, cmd::kAppExit, "Sai&r");

  QMenu* edit = top("&Editar");
  add(edit, cmd::kTraceInfo, "In&formações do arquivo...");
  add(edit, cmd::kProjectInfo, "&Informações do projeto...");

  QMenu* view = top("&Ver");
  // The view entries use the same ids that name the bars in BuildToolBars, so one id stands for
  // the bar, its object name and its check mark. The status bar below has an id of this kind too
  // but is not made there.
  add(view, cmd::kViewToolBar, "Barra da ferramentas &principal", true);
  add(view, cmd::kViewProcessBar, "&Barra de ferramentas do processo de doc. principal", true);
  add(view, cmd::kViewFilterBar, "Barra de ferramentas de &acesso rápido de filtros", true);
  add(view, cmd::kViewStatusBar, "Barra de &status", true);
  view->addSeparator();
  add(view, cmd::kFilters, "&Filtros...");
  view->addSeparator();
  add(view, cmd::kShowOnlyCurrent, "Exibir apenas arquivo atual na exibição de gráfico");
  add(view, cmd::kShowOnlyCurrentTable, "Exibir apenas arquivo atual na exibição de tabela");
  QMenu* remove = menu(view, "&Remover arquivo de");
  add(remove, cmd::kRemoveFromGraph, "Exibição de gráfico");
  add(remove, cmd::kRemoveFromTable, "Exibição de tabela");
  add(remove, cmd::kRemoveFromProject, "Projeto");
  QMenu* removeAll = menu(view, "Remover &todos os arquivos de");
  add(removeAll, cmd::kRemoveAllFromGraph, "Exibição de gráfico");
  add(removeAll, cmd::kRemoveAllFromTable, "Exibição de tabela");
  view->addSeparator();
  // The doubled ampersand prints as one; a single one would turn the next character into the
  // access key.
  QMenu* marker = menu(view, "Marcador && Zoom");
  add(marker, cmd::kJumpToEvent, "Fixar no &evento", true);
  add(marker, cmd::kCoupleMarkers, "Acop&lar marcadores A-B", true);
  add(marker, cmd::kZoomOut, "Menos &zoom");
  add(marker, cmd::kFullTrace, "&Traço inteiro");

  QMenu* otdr = top("&OTDR");
  QMenu* link = menu(otdr, "Conexão");
  // Checkable here, though the tool-bar button asks for the action without the flag; as the action
  // is shared, the button can show the checked state as well.
  add(link, cmd::kConnectDialog, "&Conectar...", true);
  add(link, cmd::kDisconnect, "&Desconectar");
  add(link, cmd::kCommSettings, "Configurações de co&nexão...");
  link->addSeparator();
  add(link, cmd::kTerminal, "&Terminal...");
  add(link, cmd::kCopyFiles, "Copiar &arquivos...");
  add(link, cmd::kInstrumentTime, "&Hora e data...");
  add(link, cmd::kKeyboardMode, "&Modo de teclado...");
  add(link, cmd::kFreeSpace, "S&olicitar espaço livre...");
  add(link, cmd::kInstrumentConfig, "Configurar &instrumento ...");
  QMenu* measure = menu(otdr, "&Medição");
  add(measure, cmd::kMeasureRun, "&Executar / Configurações...");
  add(measure, cmd::kMeasureStop, "&Parar");
  add(measure, cmd::kMeasureStatus, "&Obter status da medição");
  add(measure, cmd::kFetchTrace, "Obter &traço OTDR atual");
  QMenu* events = menu(otdr, "Even&tos");
  QMenu* reflective = menu(events, "Adic./mod. evento &reflexivo");
  add(reflective, cmd::kReflectiveAtMarker, "No marcador");
  add(reflective, cmd::kReflectiveAtPos, "Na posição...");
  QMenu* nonReflective = menu(events, "Adic./mod. evento &não-reflexivo");
  add(nonReflective, cmd::kNonReflectiveAtMarker, "No marcador");
  add(nonReflective, cmd::kNonReflectiveAtPos, "Na posição...");
  add(events, cmd::kEventComment, "Adic./&mod. comentário de evento");
  add(events, cmd::kDeleteEventComment, "Excluir &comentário do evento");
  add(events, cmd::kDeleteEvent, "&Excluir evento");
  add(events, cmd::kDeleteEventTable, "Excluir &tabela evento");
  add(events, cmd::kDeclareEnd, "Declarar &final");
  add(events, cmd::kSpliceBox, "Atribuir caixa de emenda");
  QMenu* landmark = menu(events, "&Marco...");
  add(landmark, cmd::kLandmarkAdd, "&Adic./Mod.");
  add(landmark, cmd::kLandmarkDelete, "E&xcluir");
  add(landmark, cmd::kLandmarkDeleteAll, "&Excluir todos");
  add(landmark, cmd::kLandmarkLoad, "&Carregar ...");
  add(landmark, cmd::kLandmarkSave, "&Salvar como ...");
  events->addSeparator();
  // The command also has a button on the process bar; both are the same action, so they are
  // enabled and disabled together.
  add(events, cmd::kCopyToB, "Copy to B direction");
  QMenu* analysis = menu(otdr, "&Análise");
  add(analysis, cmd::kScanWithThresholds, "&Examinar traço");
  add(analysis, cmd::kTraceTest, "&Testar traço");
  // This entry and the next are checkable and carry a shortcut, so a key press toggles the mark as
  // a click does.
  add(analysis, cmd::kInsertionLoss, "Analisar a perda de &inserção\tCtrl+E", true);
  add(analysis, cmd::kReflectance, "Analisar a &reflectância\tCtrl+R", true);
  add(analysis, cmd::kAdjustIndex, "Ajustar Ind Refr./ &Dist.");
  add(analysis, cmd::kAdjustScatter, "Ajustar &coef. de espalhamento / Refl.");
  analysis->addSeparator();
  add(analysis, cmd::kSubtract, "Su&btrair traços");
  add(analysis, cmd::kTwoWay, "&Média bidirecional");
  add(analysis, cmd::kTwoWayBatch, "&Lote de médias bidirecionais...");
  add(analysis, cmd::kProcessAB, "Process A and B traces");
  QMenu* offsets = menu(otdr, "Desvio horizontal/vertical");
  add(offsets, cmd::kSpreadTraces, "Desviar traços");
  add(offsets, cmd::kUnspreadTraces, "Remover desvio do traço");
  add(offsets, cmd::kClearVerticalOffset, "Limpar desvio &vertical");
  add(offsets, cmd::kSetHorizontalOffset, "Definir desvio &horizontal");
  add(offsets, cmd::kClearHorizontalOffset, "Limpar &desvio horizontal");
  otdr->addSeparator();
  add(otdr, cmd::kProcessMultiple, "Processar vár&ios traços...");

  QMenu* options = top("&Opções");
  add(options, cmd::kFont, "Fo&nte...");
  add(options, cmd::kFileAssociations, "Associações de arquivo...");
  add(options, cmd::kPreferences, "&Preferências...");

  QMenu* docs = top("&Documentação");
  add(docs, cmd::kExportExcel, "Exportar para o Excel...");
  add(docs, cmd::kExportAscii, "E&xportar ASCII...");

  QMenu* window = top("&Janela");
  add(window, cmd::kArrange, "&Organizar");
  add(window, cmd::kSavePositions, "&Salvar posições");
  window->addSeparator();
  add(window, cmd::kActivateProjectView, "Visão de projeto");
  QMenu* graph = menu(window, "Exibição de gráfico");
  // The three pages take consecutive ids from kActivateGraphFirst: trace 0, FM 1, PM 2. The offset
  // is what tells the pages apart, so a page moved in the menu has to keep its own offset.
  add(graph, cmd::kActivateGraphFirst, "Exibição de traço");
  add(graph, cmd::kActivateGraphFirst + 1, "Exibição FM");
  add(graph, cmd::kActivateGraphFirst + 2, "Exibição PM");
  QMenu* table = menu(window, "Exibição de tabela");
  // The position of a title decides its command id, so reordering this list would attach titles to
  // other pages.
  const char* tablePages[] = {"Tabela de eventos", "Tabela de Teste", "Grade de eventos",
                              "Grade de teste", "Grade Macrobending", "Resumo do técnico",
                              "Visão geral do teste de traço", "Exibição FM", "Exibição PM"};
  // The bound must equal the number of titles: a tenth title would not appear, and a larger bound
  // would read past the array. With i = 4, "Grade Macrobending" gets kActivateTableFirst + 4.
  for (uint32_t i = 0; i < 9; ++i) add(table, cmd::kActivateTableFirst + i, tablePages[i]);
  // Shared by both misc menus, which offer the same five pages; only the first id differs.
  const char* miscPages[] = {"Parâmetros", "Inf. marcador", "Informações de total de fibras",
                             "Visão geral do traço", "Estatísticas do projeto"};
  QMenu* miscA = menu(window, "Exibição variada A");
  // Offset 4, "Estatísticas do projeto", becomes kActivateMiscAFirst + 4 here and
  // kActivateMiscBFirst + 4 in the other menu. Both loops depend on the five titles above.
  for (uint32_t i = 0; i < 5; ++i) add(miscA, cmd::kActivateMiscAFirst + i, miscPages[i]);
  QMenu* miscB = menu(window, "Exibição variada B");
  for (uint32_t i = 0; i < 5; ++i) add(miscB, cmd::kActivateMiscBFirst + i, miscPages[i]);

  QMenu* help = top("&Ajuda");
  add(help, cmd::kHelpContents, "&Conteúdo da ajuda");
  add(help, cmd::kHelpIndex, "Índice da &ajuda");
  add(help, cmd::kHelpSearch, "&Pesquisar na ajuda");
  add(help, cmd::kHelp, "&Tópicos da ajuda\tF1");
  help->addSeparator();
  add(help, cmd::kAppAbout, "&Sobre o Kalviro...");
}

} // namespace kalviro
