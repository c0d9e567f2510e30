import { beforeEach, expect, it } from 'vitest';
import { resetStore, setState } from './store';
import { fakeShell } from '../testing/fakeShell';
import { reportPane, resendWanted, withdrawPane } from './wanted';

beforeEach(() => {
  resetStore();
  fakeShell.reset();
});

const sent = () => fakeShell.called('set_wanted');

it('sends the union of both panes of a document, only when it changes, and withdraws a closed pane', () => {
  reportPane('main', 4, [3, 1, 2]);
  reportPane('second', 4, [9, 2]);
  reportPane('second', 4, [2, 9]);
  withdrawPane('second');
  expect(sent()).toEqual([
    { doc: 4, thumb: false, uids: [1, 2, 3] },
    { doc: 4, thumb: false, uids: [1, 2, 3, 9] },
    { doc: 4, thumb: false, uids: [1, 2, 3] },
  ]);
  withdrawPane('main');
});

it('holds back while presenting and sends again afterwards; a pane moving to another document empties the old one', () => {
  setState({ presenting: true });
  reportPane('main', 5, [7]);
  expect(sent()).toEqual([]);
  setState({ presenting: false });
  resendWanted();
  reportPane('main', 6, [1]);
  expect(sent()).toEqual([
    { doc: 5, thumb: false, uids: [7] },
    { doc: 5, thumb: false, uids: [] },
    { doc: 6, thumb: false, uids: [1] },
  ]);
  withdrawPane('main');
});
