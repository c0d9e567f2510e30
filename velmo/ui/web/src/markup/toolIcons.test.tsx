import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import { getState, setState } from '../store';
import { setTool } from './editing';
import { hasToolIcon, ToolIcon } from './toolIcons';
import { EDIT_TEXT_TOOL, MARKUP_TOOLS, MEASURE_TOOLS } from './tools';

// Every button of the tool row: the tools, and Sign, Redact, Calibrate and Snap.
const BUTTONS = [...MARKUP_TOOLS, EDIT_TEXT_TOOL, ...MEASURE_TOOLS].map((t) => t.id).concat(['sign', 'redact', 'calibrate', 'snap']);

describe('the tool row icons', () => {
  it('draws an outline of its own on the 24-unit grid for every button', () => {
    const drawings = BUTTONS.map((id) => {
      expect(hasToolIcon(id), id).toBe(true);
      const svg = renderToStaticMarkup(<ToolIcon id={id} />);
      expect(svg, id).toContain('viewBox="0 0 24 24"');
      expect(svg, id).toContain('fill="none"');
      const d = [...svg.matchAll(/ d="([^"]+)"/g)].map((m) => m[1]);
      expect(d.length, id).toBeGreaterThan(0);
      return d.join(' ');
    });
    expect(new Set(drawings).size).toBe(BUTTONS.length);
    expect(hasToolIcon('pan')).toBe(false);
  });
});

describe('the markup row order', () => {
  it('lists the markup tools cloud to date, with Edit text apart from them', () => {
    expect(MARKUP_TOOLS.map((t) => t.id)).toEqual([
      'cloud', 'callout', 'text', 'arrow', 'line', 'rect', 'ellipse', 'polyline', 'polygon', 'pen',
      'highlight', 'strike', 'underline', 'note', 'stamp', 'tick', 'cross', 'date',
    ]);
  });

  it('Edit text puts the page in markup mode without becoming the last markup tool', () => {
    setState({ mode: 'select', tool: 'select', lastMarkup: 'cloud' });
    setTool('date');
    expect([getState().mode, getState().lastMarkup]).toEqual(['markup', 'date']);
    setTool('length');
    setTool(EDIT_TEXT_TOOL.id);
    expect([getState().mode, getState().tool, getState().lastMarkup]).toEqual(['markup', 'edittext', 'date']);
  });
});
