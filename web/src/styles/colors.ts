/** The interface's colours, shared by the theme and the shared components. */
export const colors = {
  primary: '#F26C2A',
  primaryHover: '#FF8347',
  primaryActive: '#D9531A',
  primaryBg: '#FFF5EC',
  primaryBgStrong: '#FFE8D5',
  primaryBorder: '#FFD1A8',
  success: '#2BB673',
  warning: '#F5A623',
  error: '#E54B4B',
  text: '#1A140F',
  textSecondary: '#5C4A3F',
  textTertiary: '#8B7563',
  page: '#FAF6F1',
  border: '#EFE6DB',
} as const;
