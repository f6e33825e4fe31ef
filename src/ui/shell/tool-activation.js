// Choosing a tool (setActiveToolPanelMode): the tool named by the event's
// routing channel becomes the active one, hears its tool options, and the
// option strip, the panels and the menus follow. The strip sits under the
// menu strip from the controller's start.
import { EventType } from '../../core/events.js';
import { UiCommand } from '../../core/ui-command.js';
import { ToolId } from '../../document/model/routing-ids.js';
import { PopupTypes } from '../config/popup-types.js';
import { TOOL_OPTION_BARS, ToolOptionStrip } from '../tool-options/tool-option-strip.js';
import { registerLaunchStep, registerUiCommand } from './app-extensions.js';

registerLaunchStep('construct', (app) => {
  const strip = new ToolOptionStrip({ getDoc: () => app.getCurrentDoc(), getAppData: () => app.appData });
  strip.parent = app;
  app.toolOptionStrip = strip;
  app.appWindow.header.after(strip.el);
});

// A tool exists in this editor when something performs it or it has a bar;
// choosing any other is a command nothing performs.
registerUiCommand(UiCommand.setActiveToolPanelMode, (app, evt) => {
  const toolId = evt.routingChannel;
  const target = app.toolRegistry.get(toolId);
  const isTool = typeof toolId === 'string' && Object.hasOwn(ToolId, toolId);
  if (!isTool || (!target && !TOOL_OPTION_BARS.has(toolId))) {
    return app.logUnhandled(EventType.uiDispatch, `${UiCommand.setActiveToolPanelMode} ${toolId}`, evt);
  }
  app.appData.activeToolId = toolId;
  target?.activate?.(evt.data?.toolOptions ?? {});
  app.toolOptionStrip?.showActiveTool();
  app.updateAllPanels(PopupTypes.ALL);
  app.refreshNativeMenuBar();
});
