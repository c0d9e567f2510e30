import { expect, it } from 'vitest';
import { matchScore } from './commands';

it.each([
  ['Rotate pages right', '', 0],
  ['Rotate pages right', 'rot', 0],
  ['Rotate pages right', 'pages', 7],
  ['Rotate pages right', 'rpr', 100 + 11],
  ['Rotate pages right', 'xyz', -1],
])('%s scores %s as %d', (title, query, score) => expect(matchScore(title, query)).toBe(score));
