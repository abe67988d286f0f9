// The terminal driver's loop: the open panels, drawn and worked by keys
// from whatever terminal the run has.
#include "modeler/terminal/terminal.h"

static void showViews(TerminalRun &run) {
    Canvas canvas = makeCanvas(run.rows, run.columns);
    drawViews(canvas, run.views);
    run.io.show(run.io.context, canvas);
}

// The next key that is not a change of the screen's size; those are taken
// on the way, and the panels laid out again.
static bool nextKey(TerminalRun &run, KeyEvent &key) {
    while (run.io.readKey(run.io.context, key)) {
        if (key.kind != KeyKind::Resize) return true;
        run.rows = key.row;
        run.columns = key.column;
        for (size_t depth = 0; depth < run.views.size(); ++depth)
            fitView(*run.views[depth], int(depth), run.rows, run.columns);
        showViews(run);
    }
    return false;
}

static PanelClose failRun(TerminalRun &run, ToolkitPanel &panel, const std::string &error) {
    if (!run.failed) {
        run.failed = true;
        run.error = error;
        panel.toolkit->errors.push_back(error);
    }
    return PanelClose::Error;
}

static PanelClose runView(TerminalRun &run, PanelView &view) {
    // A nested panel that failed leaves run.failed set for this one too.
    while (!run.failed) {
        showViews(run);
        KeyEvent key;
        if (!nextKey(run, key)) return failRun(run, *view.panel, "the terminal sent no more keys");
        ViewResult result = handleKey(view, key);
        if (result == ViewResult::Ok) return PanelClose::Ok;
        if (result == ViewResult::Cancel) return PanelClose::Cancel;
    }
    return PanelClose::Error;
}

static PanelClose runTerminal(ToolkitPanel &panel, void *context) {
    TerminalRun &run = *static_cast<TerminalRun *>(context);
    if (run.failed) return PanelClose::Error;
    if (!run.io.readKey || !run.io.show) return failRun(run, panel, "the terminal driver has no terminal");
    if (run.views.empty() && run.io.open) {
        std::string error;
        if (!run.io.open(run.io.context, run.rows, run.columns, error))
            return failRun(run, panel, error.empty() ? "the terminal could not be opened" : error);
    }
    PanelView view;
    openView(view, panel, int(run.views.size()), run.rows, run.columns, &run.glosses);
    if (run.views.empty()) view.objectName = run.objectName;
    run.views.push_back(&view);
    PanelClose close = runView(run, view);
    run.views.pop_back();
    if (run.views.empty() && run.io.close) run.io.close(run.io.context);
    return close;
}

PanelDriver terminalDriver(TerminalRun &run) {
    PanelDriver driver;
    driver.run = runTerminal;
    driver.context = &run;
    return driver;
}
