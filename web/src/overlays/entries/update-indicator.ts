import '../fonts.css';
import '../pill.css';
import { mountUpdateIndicator } from '../updateIndicator';

mountUpdateIndicator();
