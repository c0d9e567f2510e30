// The documents a new document can start from.
import { longDate } from './model';

export interface Template {
  id: string;
  name: string;
  blurb: string;
  title: string;
  html: string;
}

const today = longDate(new Date());
const dueDate = longDate(new Date(Date.now() + 14 * 24 * 3600 * 1000));
const right = (html: string) => `<p style="text-align: right">${html}</p>`;
const cells = (tag: 'th' | 'td', texts: string[], widths: (number | null)[] = []) =>
  `<tr>${texts.map((t, i) => `<${tag}${widths[i] ? ` style="width: ${widths[i]}%"` : ''}><p>${t}</p></${tag}>`).join('')}</tr>`;

const letter = [
  right('Your Name<br>1 Street Name<br>Suburb State Postcode<br>you@example.com'),
  right(today),
  '<p>Recipient Name<br>Organisation<br>1 Their Street<br>Suburb State Postcode</p>',
  '<p>Dear Name,</p>',
  '<p>Say why you are writing in a sentence or two.</p>',
  '<p>Give the detail: what happened, what you need, and any dates or numbers that matter.</p>',
  '<p>Close with the next step you would like, and thank them for their time.</p>',
  '<p>Yours sincerely,<br><br><br>Your Name</p>',
].join('');

const memo = [
  '<h1>Memo</h1>',
  '<table><tbody>',
  `<tr><th style="width: 22%"><p>To</p></th><td><p>Name, team</p></td></tr>`,
  `<tr><th style="width: 22%"><p>From</p></th><td><p>Your name</p></td></tr>`,
  `<tr><th style="width: 22%"><p>Date</p></th><td><p>${today}</p></td></tr>`,
  `<tr><th style="width: 22%"><p>Subject</p></th><td><p>What this memo is about</p></td></tr>`,
  '</tbody></table>',
  '<p>Start with the point of the memo: what has changed or what you need.</p>',
  '<p>Add the background a reader needs to act on it.</p>',
  '<ul><li><p>First action, and who does it</p></li><li><p>Second action, and by when</p></li></ul>',
].join('');

const guidance = (text: string) => `<p>${text}</p>`;
const report = [
  '<h1 class="title">Report title</h1>',
  `<p class="subtitle">Prepared for Client · ${today}</p>`,
  '<p style="text-align: center">Prepared by Your Name</p>',
  '<hr data-page-break="" class="qz-break">',
  '<h1>Summary</h1>', guidance('Sum up the findings and recommendations in a paragraph.'),
  '<h1>1. Background</h1>', guidance('Explain why this report was written and what it covers.'),
  '<h1>2. Findings</h1>', guidance('Set out what you found.'),
  '<h2>2.1 First finding</h2>', guidance('Describe the first finding and the evidence for it.'),
  '<h2>2.2 Second finding</h2>', guidance('Describe the second finding and the evidence for it.'),
  '<h1>3. Recommendations</h1>',
  '<ol><li><p>First recommendation</p></li><li><p>Second recommendation</p></li></ol>',
  '<h1>4. Next steps</h1>', guidance('Say who does what next, and when.'),
].join('');

const invoice = [
  '<h1>Tax invoice</h1>',
  '<table><tbody><tr>',
  '<td><p><strong>Business Name</strong><br>ABN 00 000 000 000<br>1 Street Name, Suburb State Postcode<br>accounts@example.com</p></td>',
  `<td>${right(`Invoice 0001<br>Date: ${today}<br>Due: ${dueDate}`)}</td>`,
  '</tr></tbody></table>',
  '<p><strong>Bill to:</strong> Customer Name, 1 Their Street, Suburb State Postcode</p>',
  '<table><tbody>',
  cells('th', ['Description', 'Qty', 'Unit price', 'Amount'], [null, 14, 18, 18]),
  cells('td', ['First item or service', '1', '$0.00', '$0.00']),
  cells('td', ['Second item or service', '1', '$0.00', '$0.00']),
  cells('td', ['Subtotal', '', '', '$0.00']),
  cells('td', ['GST 10%', '', '', '$0.00']),
  cells('td', ['<strong>Total</strong>', '', '', '<strong>$0.00</strong>']),
  '</tbody></table>',
  '<p><strong>Payment:</strong> Bank name, branch code 000-000, account 00000000, reference 0001</p>',
  '<p>Thank you for your business.</p>',
].join('');

const job = (title: string, dates: string) =>
  `<h3>${title}</h3><p><em>${dates}</em></p><ul><li><p>A result you achieved, with a number if you can</p></li><li><p>Another result</p></li></ul>`;
const resume = [
  '<h1 class="title">Your Name</h1>',
  '<p class="subtitle">Job title · City · 0400 000 000 · you@example.com</p>',
  '<h2>Summary</h2>', guidance('Two or three sentences on what you do best and what you are looking for.'),
  '<h2>Experience</h2>', job('Job title, Employer', '2022 – now'), job('Job title, Employer', '2018 – 2022'),
  '<h2>Education</h2>', guidance('Qualification, institution, year'),
  '<h2>Skills</h2>', guidance('The skills that matter for the job you want'),
  '<h2>Referees</h2>', guidance('Available on request.'),
].join('');

const minutes = [
  '<h1>Meeting notes</h1>',
  `<p><strong>Meeting:</strong> What the meeting was<br><strong>Date:</strong> ${today}<br><strong>Present:</strong> Names<br><strong>Apologies:</strong> Names</p>`,
  '<h2>Decisions</h2>', '<ol><li><p>What was decided</p></li></ol>',
  '<h2>Actions</h2>',
  '<table><tbody>',
  cells('th', ['Action', 'Who', 'By when'], [null, 25, 20]),
  cells('td', ['First action', 'Name', 'Date']),
  cells('td', ['Second action', 'Name', 'Date']),
  '</tbody></table>',
  '<h2>Notes</h2>', guidance('Anything else worth keeping.'),
  '<p><strong>Next meeting:</strong> Date and place</p>',
].join('');

export const TEMPLATES: Template[] = [
  { id: 'blank', name: 'Blank', blurb: 'An empty A4 page.', title: 'Untitled document', html: '<p></p>' },
  { id: 'letter', name: 'Letter', blurb: 'Your address, the date, theirs, and the letter.', title: 'Letter', html: letter },
  { id: 'memo', name: 'Memo', blurb: 'To, from, date, subject, then the message.', title: 'Memo', html: memo },
  { id: 'report', name: 'Report', blurb: 'Title page, summary, numbered sections.', title: 'Report', html: report },
  { id: 'invoice', name: 'Invoice', blurb: 'Seller, buyer, line items, total, payment details.', title: 'Invoice', html: invoice },
  { id: 'resume', name: 'Résumé', blurb: 'Name, summary, experience, education, skills.', title: 'Résumé', html: resume },
  { id: 'minutes', name: 'Meeting notes', blurb: 'Who was there, what was decided, who does what.', title: 'Meeting notes', html: minutes },
];

export const templateById = (id: string): Template => TEMPLATES.find((t) => t.id === id) ?? TEMPLATES[0];
