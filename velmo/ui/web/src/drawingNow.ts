// Whether a markup is being drawn on the sheet right now. The sheet's pointer
// layer says so; the page's shortcuts stay quiet meanwhile, since the drawing
// has keys of its own.
let drawing = false;

export const isDrawing = (): boolean => drawing;

export function noteDrawing(on: boolean): void {
  drawing = on;
}
