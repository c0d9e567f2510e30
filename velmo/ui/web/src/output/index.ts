// What the menus, the palette and the keys call to turn sheets into output.
export { printSheets } from './print';
export { exportSheets } from './exportSheets';
export { copyPicture, copyText } from './copy';
export { overlaysFor } from './overlays';
export { saveAsNewPdf, saveEachSeparately, splitInto, splitGroups, ordered } from './split';
export { nUp, NUP_CHOICES } from './nup';
export { emailCopy, savePictures } from '../fileTools';
