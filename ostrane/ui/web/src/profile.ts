// The user's details for filling forms, kept in the protected store.
import { secureGet } from './bridge';

export type Profile = Record<string, string>;

let profile: Profile = {};

export const currentProfile = () => profile;

export async function loadProfile(): Promise<void> {
  try {
    const text = await secureGet('profile');
    const value = text ? JSON.parse(text) : {};
    profile = value && typeof value === 'object' && !Array.isArray(value) ? value : {};
  } catch {
    profile = {};
  }
}
